#pragma once

#include <QByteArray>
#include <QString>

// The publisher's key pair on disk: the private key as PKCS #8 PEM, readable
// by its owner alone, and the public key as the one line of base64 that the
// updater is built with.

inline const QString kPrivateKeyFileName = QStringLiteral("novaroll-signing.key");
inline const QString kPublicKeyFileName = QStringLiteral("novaroll-signing.pub");

// Writes a fresh pair into folder, creating it (owner only) when missing. A
// key file already there is never replaced: losing a private key that
// clients trust strands them. Returns the public key. Throws PublishError.
QByteArray WriteSigningKeyPair(const QString& folder);

// The private key of a key file. Refused, with PublishError, when group or
// others may read or write the file, or when it holds no Ed25519 key.
QByteArray ReadSigningKey(const QString& path);
