/*
 * Decides whether a fetched manifest is taken: the signature, then the terms, then the recording
 * of its serial, stopping at the first refusal. When trust is not required, every manifest passes
 * with no check at all. Of all the refusals, only a failed write to the settings file carries the
 * system's words as its reason.
 */
#include "ManifestAdmission.h"

#include "SettingsFile.h"

ManifestAdmission AdmitManifest(const UpdateTrust& trust, const QByteArray& manifest,
                                const std::optional<QByteArray>& signatureFile,
                                const QString& storedManifest, const QString& settingsPath,
                                const QDateTime& nowUtc) {
    if (!trust.required) return {};
    if (!signatureFile) return {ManifestRefusal::MissingSignature, {}};
    if (!ManifestSignatureHolds(trust, manifest, *signatureFile))
        return {ManifestRefusal::BadSignature, {}};

    SettingsFile settings(settingsPath);
    const qint64 lastAccepted = LastAcceptedSerial(settings);
    qint64 serial = 0;
    // The terms are read from the stored copy through SettingsFile, the same reader the run takes
    // its list from, not from the fetched bytes.
    const ManifestRefusal refusal =
        CheckManifestTerms(SettingsFile(storedManifest), lastAccepted, nowUtc, &serial);
    if (refusal != ManifestRefusal::None) return {refusal, {}};
    // The serial is written only when it rises: with 7 last accepted, a listed 7 passes the terms
    // and writes nothing, while an 8 records 8.
    if (serial > lastAccepted) {
        try {
            settings.writeText(kUpdateSerial, QString::number(serial));
        } catch (const SettingsWriteError& error) {
            return {ManifestRefusal::SerialNotRecorded, error.message()};
        }
    }
    return {};
}
