#pragma once

#include <QByteArray>
#include <QString>

#include "Outcome.h"

// The certificate trusted for the server of MySet.ini, kept beside it as a
// PEM file: the one an administrator trusted in Setvanta's connection test
// (the server's own, self-signed), or an office's own authority copied there
// by hand. Every tool reads it with the login (StoredLogin.h) and then logs
// in only to a server that presents it, or one it signed. A certificate is
// public, so the file is readable by all.

// Where it lies for the settings file at settingsPath.
QString TrustedCertificatePath(const QString& settingsPath);

// That path when the file is there; empty otherwise, and then only the
// system's store counts.
QString ExistingTrustFile(const QString& settingsPath);

// Replaces the file whole with pem (a crash leaves the old or the new one).
Outcome TrustCertificate(const QString& settingsPath, const QByteArray& pem);
