#include <gtest/gtest.h>

#include <QFile>

#include "Ed25519.h"
#include "ManifestAdmission.h"
#include "ManifestTrust.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

const QString kDigest =
    QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
const QDateTime kNow(QDate(2026, 12, 13), QTime(1, 0, 0), Qt::UTC);

}  // namespace

// A signature counts when one of the built-in keys made it over the exact
// bytes; the signature file may end in a line break, nothing else.
TEST(ManifestSignatureTest, HoldsOnlyForTheExactBytesAndATrustedKey) {
    const Ed25519KeyPair publisher = GenerateEd25519KeyPair();
    const Ed25519KeyPair previous = GenerateEd25519KeyPair();
    const Ed25519KeyPair stranger = GenerateEd25519KeyPair();
    const QByteArray manifest =
        "[/manifest]\r\nserial=5\r\n[a.dll]\r\nsha256=" + kDigest.toLatin1();
    const QByteArray signature = SignatureFileText(SignEd25519(publisher.privateKey, manifest));
    const UpdateTrust trust = UpdateTrustFromSetting(PublicKeyText(publisher.publicKey));
    const UpdateTrust rotating = UpdateTrustFromSetting(PublicKeyText(previous.publicKey) + ", " +
                                                        PublicKeyText(publisher.publicKey));
    const UpdateTrust mistyped = UpdateTrustFromSetting("not-a-key");
    QByteArray changed = manifest;
    changed[changed.size() - 1] = '0';

    struct Case {
        const char* what;
        const UpdateTrust& trust;
        QByteArray manifest;
        QByteArray signatureFile;
        bool holds;
    } cases[] = {
        {"as signed", trust, manifest, signature, true},
        {"either key while one is replaced", rotating, manifest, signature, true},
        {"signature file with CR LF", trust, manifest, signature.trimmed() + "\r\n", true},
        {"one byte changed", trust, changed, signature, false},
        {"a line break added", trust, manifest + "\r\n", signature, false},
        {"another key", trust, manifest,
         SignatureFileText(SignEd25519(stranger.privateKey, manifest)), false},
        {"empty signature file", trust, manifest, "", false},
        {"raw signature bytes", trust, manifest, SignEd25519(publisher.privateKey, manifest),
         false},
        {"an error page", trust, manifest, "<html>404 Not Found</html>", false},
        {"no usable key", mistyped, manifest, signature, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ManifestSignatureHolds(c.trust, c.manifest, c.signatureFile), c.holds);
    }
}

TEST(UpdateTrustSettingTest, EmptyMeansUnsignedAndAnythingElseRequiresASignature) {
    const QString key = PublicKeyText(GenerateEd25519KeyPair().publicKey);
    const QString second = PublicKeyText(GenerateEd25519KeyPair().publicKey);
    struct Case {
        QString setting;
        bool required;
        int keys;
    } cases[] = {
        {"", false, 0},
        {"  ", false, 0},
        {key, true, 1},
        {key + " " + second, true, 2},
        {key + ",\n" + second, true, 2},
        // A mistyped key refuses every manifest instead of accepting every one.
        {key.left(43), true, 0},
        {key + "=", true, 0},
        {"not-a-key", true, 0},
        {"not-a-key " + key, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.toStdString());
        const UpdateTrust trust = UpdateTrustFromSetting(c.setting);
        EXPECT_EQ(trust.required, c.required);
        EXPECT_EQ(trust.publicKeys.size(), c.keys);
    }
}

// What a signed manifest must say of itself, read through the updater's reader.
TEST(ManifestTermsTest, RefusesMissingTermsOrDigestsOlderSerialsAndExpiredManifests) {
    const QByteArray file = "[a.dll]\r\nDIR=\\\r\nsha256=" + kDigest.toLatin1() + "\r\n";
    auto terms = [](const char* serial, const char* expires) {
        return QByteArray("[/manifest]\r\nserial=") + serial + "\r\nexpires=" + expires + "\r\n";
    };
    struct Case {
        const char* what;
        QByteArray manifest;
        qint64 lastAccepted;
        ManifestRefusal refusal;
    } cases[] = {
        {"higher serial", terms("8", "2027-01-01T00:00:00Z") + file, 7, ManifestRefusal::None},
        {"same serial again", terms("7", "2027-01-01T00:00:00Z") + file, 7, ManifestRefusal::None},
        {"first run", terms("1", "2027-01-01T00:00:00Z") + file, 0, ManifestRefusal::None},
        {"terms after the files", file + terms("8", "2027-01-01T00:00:00Z"), 7,
         ManifestRefusal::None},
        {"expires this very second", terms("8", "2026-12-13T01:00:00Z") + file, 7,
         ManifestRefusal::None},
        {"no files", terms("8", "2027-01-01T00:00:00Z"), 7, ManifestRefusal::None},
        {"lower serial", terms("6", "2027-01-01T00:00:00Z") + file, 7,
         ManifestRefusal::OlderSerial},
        {"expired a second ago", terms("8", "2026-12-13T00:59:59Z") + file, 7,
         ManifestRefusal::Expired},
        {"no terms", file, 0, ManifestRefusal::Incomplete},
        {"no serial", "[/manifest]\r\nexpires=2027-01-01T00:00:00Z\r\n" + file, 0,
         ManifestRefusal::Incomplete},
        {"no expiry", "[/manifest]\r\nserial=8\r\n" + file, 0, ManifestRefusal::Incomplete},
        {"negative serial", terms("-8", "2027-01-01T00:00:00Z") + file, 0,
         ManifestRefusal::Incomplete},
        {"expiry without zone", terms("8", "2027-01-01T00:00:00") + file, 0,
         ManifestRefusal::Incomplete},
        {"impossible expiry", terms("8", "2027-02-30T00:00:00Z") + file, 0,
         ManifestRefusal::Incomplete},
        {"file without digest", terms("8", "2027-01-01T00:00:00Z") + file + "[b.dll]\r\n", 0,
         ManifestRefusal::Incomplete},
        {"short digest", terms("8", "2027-01-01T00:00:00Z") + "[b.dll]\r\nsha256=abc\r\n", 0,
         ManifestRefusal::Incomplete},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder.write("update.ini", c.manifest + "\r\n");
        qint64 serial = -1;
        EXPECT_EQ(CheckManifestTerms(SettingsFile(folder.file("update.ini")), c.lastAccepted, kNow,
                                     &serial),
                  c.refusal);
        if (c.refusal == ManifestRefusal::None) {
            EXPECT_GE(serial, c.lastAccepted);
        }
    }
}

TEST(ManifestTermsTest, AcceptedSerialIsReadFromTheUpdateSection) {
    TempFolder folder;
    const QString path = folder.file("MySet.ini");
    EXPECT_EQ(LastAcceptedSerial(SettingsFile(path)), 0);
    folder.write("MySet.ini", "[UPDATE]\r\nDate=2026-12-01\r\nSerial=1765500000\r\n");
    EXPECT_EQ(LastAcceptedSerial(SettingsFile(path)), 1765500000);
    folder.write("MySet.ini", "[UPDATE]\r\nSerial=soon\r\n");
    EXPECT_EQ(LastAcceptedSerial(SettingsFile(path)), 0);
}

TEST(ManifestTermsTest, ExpiryTextReadsBackAsWritten) {
    const QDateTime time(QDate(2027, 1, 31), QTime(8, 5, 9), Qt::UTC);
    EXPECT_EQ(ManifestExpiryText(time), "2027-01-31T08:05:09Z");
    EXPECT_EQ(ParseManifestExpiry("2027-01-31T08:05:09Z"), time);
    EXPECT_EQ(ManifestExpiryText(time.toOffsetFromUtc(8 * 3600)), "2027-01-31T08:05:09Z");
    for (const char* text : {"", "2027-01-31", "2027-1-31T08:05:09Z", "2027-01-31 08:05:09Z",
                             "2027-13-01T00:00:00Z", " 2027-01-31T08:05:09Z"})
        EXPECT_FALSE(ParseManifestExpiry(text)) << text;
}

TEST(ManifestRefusalStatusTest, SaysWhyInTheFailureTextOfTheWindow) {
    for (ManifestRefusal refusal :
         {ManifestRefusal::MissingSignature, ManifestRefusal::BadSignature,
          ManifestRefusal::Incomplete, ManifestRefusal::OlderSerial, ManifestRefusal::Expired,
          ManifestRefusal::SerialNotRecorded}) {
        const QString text = ManifestRefusalStatus(refusal);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8("在线升级错误："))) << text.toStdString();
        EXPECT_TRUE(text.endsWith("...")) << text.toStdString();
    }
    EXPECT_EQ(ManifestRefusalStatus(ManifestRefusal::None), QString());
}

// The run's step: a signed, current manifest is taken and its serial kept in
// MySet.ini beside what is there; a refused one changes nothing.
TEST(ManifestAdmissionTest, RecordsTheSerialTakenAndNeverLowersIt) {
    const Ed25519KeyPair publisher = GenerateEd25519KeyPair();
    const UpdateTrust trust = UpdateTrustFromSetting(PublicKeyText(publisher.publicKey));
    TempFolder folder;
    const QString stored = folder.file("update.ini");
    const QString settings = folder.file("MySet.ini");
    const QByteArray settingsBefore =
        "[UPDATE]\r\nDate=2026-12-01\r\nSerial=7\r\n[LINKFLAG]\r\nLinkSql=1\r\n";
    folder.write("MySet.ini", settingsBefore);
    auto admit = [&](const char* serial, std::optional<QByteArray> signatureFile = {}) {
        const QByteArray manifest =
            QByteArray("[/manifest]\r\nserial=") + serial +
            "\r\nexpires=2027-01-01T00:00:00Z\r\n[a.dll]\r\nsha256=" + kDigest.toLatin1() + "\r\n";
        folder.write("update.ini", manifest + "\r\n");
        if (!signatureFile)
            signatureFile = SignatureFileText(SignEd25519(publisher.privateKey, manifest));
        return AdmitManifest(trust, manifest, signatureFile, stored, settings, kNow).code();
    };

    EXPECT_EQ(admit("9", QByteArray()), ManifestRefusal::BadSignature);
    EXPECT_EQ(AdmitManifest(trust, "[a.dll]\r\n", std::nullopt, stored, settings, kNow).code(),
              ManifestRefusal::MissingSignature);
    EXPECT_EQ(admit("6"), ManifestRefusal::OlderSerial);
    EXPECT_EQ(readFileBytes(settings), settingsBefore);
    EXPECT_EQ(admit("7"), ManifestRefusal::None);
    EXPECT_EQ(readFileBytes(settings), settingsBefore);

    EXPECT_EQ(admit("9"), ManifestRefusal::None);
    const SettingsFile after(settings);
    EXPECT_EQ(after.readText("UPDATE", "Serial", ""), "9");
    EXPECT_EQ(after.readText("UPDATE", "Date", ""), "2026-12-01");
    EXPECT_EQ(after.readInteger("LINKFLAG", "LinkSql", 0), 1);
    EXPECT_EQ(admit("8"), ManifestRefusal::OlderSerial);
    EXPECT_EQ(SettingsFile(settings).readText("UPDATE", "Serial", ""), "9");
}

// Built without a key, every manifest is taken and MySet.ini is not touched.
TEST(ManifestAdmissionTest, WithoutAKeyEveryManifestIsTaken) {
    TempFolder folder;
    folder.write("update.ini", "[a.dll]\r\n\r\n");
    EXPECT_TRUE(AdmitManifest(UpdateTrust{}, "[a.dll]\r\n", std::nullopt,
                              folder.file("update.ini"), folder.file("MySet.ini"), kNow)
                    .ok());
    EXPECT_FALSE(folder.exists("MySet.ini"));
}

// A serial that MySet.ini cannot take refuses the manifest with the system's
// words: taken without it, the protection against replay would be off.
TEST(ManifestAdmissionTest, SerialThatCannotBeRecordedRefusesTheManifest) {
    const Ed25519KeyPair publisher = GenerateEd25519KeyPair();
    const UpdateTrust trust = UpdateTrustFromSetting(PublicKeyText(publisher.publicKey));
    TempFolder folder;
    const QByteArray manifest =
        "[/manifest]\r\nserial=9\r\nexpires=2027-01-01T00:00:00Z\r\n"
        "[a.dll]\r\nsha256=" +
        kDigest.toLatin1() + "\r\n";
    folder.write("update.ini", manifest + "\r\n");
    folder.write("MySet.ini", "[UPDATE]\r\nSerial=7\r\n");
    // No write bit: read-only for root too, as the read-only attribute is on Windows.
    QFile::setPermissions(folder.file("MySet.ini"), QFileDevice::ReadOwner);
    const ManifestAdmission admission = AdmitManifest(
        trust, manifest, SignatureFileText(SignEd25519(publisher.privateKey, manifest)),
        folder.file("update.ini"), folder.file("MySet.ini"), kNow);
    EXPECT_EQ(admission.code(), ManifestRefusal::SerialNotRecorded);
    const QString detail = admission.reason();
    EXPECT_EQ(detail, "Unable to write to " + folder.file("MySet.ini"));
    EXPECT_EQ(
        ManifestRefusalStatus(ManifestRefusal::SerialNotRecorded, detail),
        QString::fromUtf8("在线升级错误：升级列表的序号无法记入MySet.ini，无法防止旧列表重放，本次"
                          "不升级...（Unable to write to ") +
            folder.file("MySet.ini") + QString::fromUtf8("）"));
}
