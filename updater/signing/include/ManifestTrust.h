#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QDateTime>
#include <QString>
#include <optional>

#include "ManifestFormat.h"

class SettingsFile;

// When the updater is built with a publisher's public key, a manifest counts
// only when its publisher made it: the exact bytes fetched carry a detached
// Ed25519 signature, a section of its own names its serial (never lower than
// the last one accepted here, so an older manifest cannot be replayed) and the
// time it expires (so a stale one cannot be served forever), and every file
// it lists carries its SHA-256. Built without a key, none of this applies.

// The public keys a build trusts. Not required: today's unsigned manifests.
struct UpdateTrust {
    bool required = false;
    QByteArrayList publicKeys;  // raw 32-byte keys
};

// The build setting: empty for no signing; otherwise base64 public keys
// separated by blanks or commas (more than one while a key is being
// replaced). A text that holds no usable key still requires a signature, so
// a mistyped key refuses every manifest rather than accepting every one.
UpdateTrust UpdateTrustFromSetting(const QString& setting);

// A public key as the build setting and the publisher print it: base64 of
// its 32 bytes. Empty for anything else.
QString PublicKeyText(const QByteArray& publicKey);
QByteArray PublicKeyFromText(const QString& text);

// The signature file: base64 of the 64 bytes on one line. Empty for anything else.
QByteArray SignatureFileText(const QByteArray& signature);
QByteArray SignatureFromFileText(const QByteArray& text);

// Whether signatureFile holds a signature of manifest's exact bytes by one
// of the trusted keys.
bool ManifestSignatureHolds(const UpdateTrust& trust, const QByteArray& manifest,
                            const QByteArray& signatureFile);

enum class ManifestRefusal {
    None,
    MissingSignature,  // no signature file on the server
    BadSignature,      // changed after signing, or signed by another key
    Incomplete,        // no readable serial or expiry, or a file without its digest
    OlderSerial,       // lower than the last accepted one: a replayed manifest
    Expired,
    SerialNotRecorded,  // MySet.ini could not take the serial: no replay protection
};

// The terms of a manifest whose signature holds, read through the updater's
// own reader from its stored copy: refused unless serial and expiry are there
// and readable, every file section carries a well-formed sha256, the serial is
// at least lastAcceptedSerial and nowUtc is not past the expiry. On None,
// *serial is the manifest's serial.
ManifestRefusal CheckManifestTerms(const SettingsFile& manifest, qint64 lastAcceptedSerial,
                                   const QDateTime& nowUtc, qint64* serial);

// The highest serial accepted so far from MySet.ini; 0 when none is recorded.
qint64 LastAcceptedSerial(const SettingsFile& settings);

// The status line's text for a refused manifest, in the manner of the window's other
// texts: the failure text of a manifest that could not be fetched, then why;
// detail, the system's words, follows in parentheses when given.
QString ManifestRefusalStatus(ManifestRefusal refusal, const QString& detail = {});
