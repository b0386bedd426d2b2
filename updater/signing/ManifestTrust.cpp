/*
 * Turns the build's key setting into an UpdateTrust, converts keys and signatures between raw
 * bytes and their base64 texts, and checks a manifest's signature and terms. strictBase64 lies
 * under both text readers, so each key or signature has a single accepted spelling.
 * ManifestSignatureHolds tries each trusted key in turn. CheckManifestTerms reads the serial,
 * expiry and per-file digests once the signature holds. refusalText and ManifestRefusalStatus give
 * the status line for each refusal.
 */
#include "ManifestTrust.h"

#include <QRegularExpression>
#include <QStringList>

#include "Ed25519.h"
#include "SettingsFile.h"

namespace {

// Strict base64 of an exact length: no blanks inside, padding as written by
// the encoder, so one key or signature has exactly one text.
QByteArray strictBase64(const QByteArray& text, qsizetype decodedBytes) {
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // AbortOnBase64DecodingErrors makes an invalid character a failure; a wrong decoded length
    // also gives empty, which the callers read as no key or no signature.
    if (!decoded || decoded.decoded.size() != decodedBytes) return {};
    // Re-encoding and comparing turns away text the decoder tolerated, such as missing padding; a
    // 32-byte key thus has only its 44-character text ending in one '=', and a 64-byte signature
    // its 88 characters ending in "==".
    if (decoded.decoded.toBase64() != text) return {};
    return decoded.decoded;
}

}  // namespace

UpdateTrust UpdateTrustFromSetting(const QString& setting) {
    UpdateTrust trust;
    // Splitting on runs of blanks and commas with empty parts skipped makes "A, B" and "A,,B" both
    // give two texts.
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList texts = setting.split(separators, Qt::SkipEmptyParts);
    // required follows whether any text was given, not whether a key was usable, so unusable texts
    // leave publicKeys empty and every signature check false.
    trust.required = !texts.isEmpty();
    for (const QString& text : texts) {
        const QByteArray key = PublicKeyFromText(text);
        if (!key.isEmpty()) trust.publicKeys.append(key);
    }
    return trust;
}

QString PublicKeyText(const QByteArray& publicKey) {
    if (publicKey.size() != kEd25519PublicKeyBytes) return {};
    return QString::fromLatin1(publicKey.toBase64());
}

QByteArray PublicKeyFromText(const QString& text) {
    // trimmed() allows blanks around the setting; toLatin1 turns any non-Latin-1 character into
    // '?', which strict decoding then refuses.
    return strictBase64(text.trimmed().toLatin1(), kEd25519PublicKeyBytes);
}

QByteArray SignatureFileText(const QByteArray& signature) {
    if (signature.size() != kEd25519SignatureBytes) return {};
    // The trailing newline makes the file one line; SignatureFromFileText trims it before
    // decoding, so the two forms round-trip.
    return signature.toBase64() + '\n';
}

QByteArray SignatureFromFileText(const QByteArray& text) {
    return strictBase64(text.trimmed(), kEd25519SignatureBytes);
}

bool ManifestSignatureHolds(const UpdateTrust& trust, const QByteArray& manifest,
                            const QByteArray& signatureFile) {
    const QByteArray signature = SignatureFromFileText(signatureFile);
    // A malformed signature file is refused before any key is tried.
    if (signature.isEmpty()) return false;
    // Trying every key lets a manifest signed by either the old or the new key pass while keys are
    // being replaced.
    for (const QByteArray& key : trust.publicKeys)
        if (VerifyEd25519(key, manifest, signature)) return true;
    return false;
}

ManifestRefusal CheckManifestTerms(const SettingsFile& manifest, qint64 lastAcceptedSerial,
                                   const QDateTime& nowUtc, qint64* serial) {
    const std::optional<qint64> listedSerial = ParseManifestSerial(
        manifest.readText(kManifestTermsSection, kManifestSerialKey, QString()));
    const std::optional<QDateTime> expires = ParseManifestExpiry(
        manifest.readText(kManifestTermsSection, kManifestExpiresKey, QString()));
    // Both terms must parse; a manifest lacking either is Incomplete before its files or its
    // serial are looked at.
    if (!listedSerial || !expires) return ManifestRefusal::Incomplete;
    // Every section other than the terms section counts as a file and must carry a parseable
    // digest, so one missing sha256 refuses the whole manifest.
    for (const QString& name : manifest.sectionNames()) {
        if (IsManifestTermsSection(name)) continue;
        if (!ParseManifestDigest(manifest.readText(name, kFileDigestKey, QString())))
            return ManifestRefusal::Incomplete;
    }
    // An equal serial passes, so the same manifest can be fetched again; only a lower one, say 5
    // after 6 was accepted, is refused.
    if (*listedSerial < lastAcceptedSerial) return ManifestRefusal::OlderSerial;
    // The comparison is in UTC, and a manifest is still taken at the very instant of its expiry.
    if (nowUtc.toUTC() > *expires) return ManifestRefusal::Expired;
    *serial = *listedSerial;
    return ManifestRefusal::None;
}

qint64 LastAcceptedSerial(const SettingsFile& settings) {
    // A missing or unparseable value counts as 0.
    return ParseManifestSerial(settings.readText(kUpdateSerial, QString())).value_or(0);
}

namespace {
// None maps to an empty text, which ManifestRefusalStatus passes on unchanged.
QString refusalText(ManifestRefusal refusal) {
    switch (refusal) {
        case ManifestRefusal::None:
            return {};
        case ManifestRefusal::MissingSignature:
            return QString::fromUtf8("在线升级错误：升级列表没有签名...");
        case ManifestRefusal::BadSignature:
            return QString::fromUtf8("在线升级错误：升级列表签名不符...");
        case ManifestRefusal::Incomplete:
            return QString::fromUtf8("在线升级错误：升级列表内容不全...");
        case ManifestRefusal::OlderSerial:
            return QString::fromUtf8("在线升级错误：升级列表比上次的旧...");
        case ManifestRefusal::Expired:
            return QString::fromUtf8("在线升级错误：升级列表已过期...");
        case ManifestRefusal::SerialNotRecorded:
            return QString::fromUtf8(
                "在线升级错误：升级列表的序号无法记入MySet.ini，无法防止旧列表重放，本次不升级...");
    }
    // Reached only for a value outside the enumeration.
    return {};
}
}  // namespace

QString ManifestRefusalStatus(ManifestRefusal refusal, const QString& detail) {
    const QString text = refusalText(refusal);
    // The detail is added only when there is both a text and a detail, inside full-width
    // parentheses that match the Chinese status texts.
    if (text.isEmpty() || detail.isEmpty()) return text;
    return text + QStringLiteral(u"（") + detail + QStringLiteral(u"）");
}
