#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "ManifestTrust.h"
#include "Outcome.h"

// Whether a fetched manifest is taken: ok, or the refusal, with the system's
// words as the reason where there are any (a serial MySet.ini could not take).
using ManifestAdmission = BasicOutcome<ManifestRefusal>;

// The step of an update run between fetching the manifest and reading its
// file list: with a key built in, the manifest is taken only when its
// signature holds and its terms allow it, and the serial taken is recorded in
// MySet.ini so an older manifest is never taken again. Without a key every
// manifest is taken, as it always was.
//
// manifest is the page exactly as fetched; signatureFile the signature page,
// or nothing when the server has none; storedManifest the copy of the page
// the run reads its list from. A serial that cannot be recorded refuses the
// manifest: taken without it, the next run could be served an older one.
ManifestAdmission AdmitManifest(const UpdateTrust& trust, const QByteArray& manifest,
                                const std::optional<QByteArray>& signatureFile,
                                const QString& storedManifest, const QString& settingsPath,
                                const QDateTime& nowUtc = QDateTime::currentDateTimeUtc());
