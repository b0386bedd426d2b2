// The updater window built with a publisher's key, in this process against
// nginx on loopback: a refused manifest shows why in statusLabel, then the run goes
// on as after any failed manifest.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextStream>
#include <functional>

#include "Ed25519.h"
#include "ManifestTrust.h"
#include "NginxServer.h"
#include "NovarollWindow.h"
#include "PublishCommand.h"
#include "SettingsFile.h"
#include "SigningKeyFiles.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"
#include "WindowRecord.h"

namespace {

// The same caption as MainWindowTest's kInstalling. Each file's anonymous namespace needs its own
// definition.
const QString kInstalling = QString::fromUtf8("正在更新文件...");

}  // namespace

TEST(SignedWindowTest, RefusedManifestSaysWhyThenTheRunGoesOn) {
    TempFolder keys;
    // The trust is built from the text of a freshly written key pair's public half. Only manifests
    // signed with its private half can pass.
    const UpdateTrust trust =
        UpdateTrustFromSetting(PublicKeyText(WriteSigningKeyPair(keys.path())));
    const QString key = keys.file(kPrivateKeyFileName);
    TempFolder release;
    release.write("a.dll", "bytes");
    TempFolder served;
    // publish writes the signed manifest and files where nginx serves them.
    const QString servedFolder = served.file("update/QV_Lodvik");
    // An ASSERT inside a void lambda returns only from the lambda. A failed publish is reported,
    // and the case then goes on to its own checks.
    auto publish = [&](const QStringList& extra, const QDateTime& now) {
        QString out, err;
        QTextStream outStream(&out), errStream(&err);
        ASSERT_EQ(
            RunPublishCommand(
                QStringList{"sign", release.path(), "--key", key, "--out", servedFolder} + extra,
                outStream, errStream, now),
            0)
            << err.toStdString();
    };
    // One now is shared by every case, so the expiry case's two days back is measured from the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();

    struct Case {
        ManifestRefusal refusal;
        // Empty settings means MySet.ini is not written before the run.
        QByteArray settings;  // MySet.ini before the run
        std::function<void()> serve;
    } cases[] = {
        {ManifestRefusal::MissingSignature,
         {},
         [&] { served.write(ServedPath("QV_Lodvik.htm"), "[a.dll]\r\n"); }},
        {ManifestRefusal::BadSignature,
         {},
         [&] {
             // The manifest is signed correctly and then a section is appended, so the served
             // bytes no longer match the signature.
             publish({}, now);
             served.write(ServedPath("QV_Lodvik.htm"),
                          served.read(ServedPath("QV_Lodvik.htm")) + "[b.dll]\r\n");
         }},
        {ManifestRefusal::OlderSerial, "[UPDATE]\r\nSerial=500\r\n",
         [&] {
             // Serial 100 is published while MySet.ini already records 500, so the manifest counts
             // as older.
             publish({"--serial", "100"}, now);
         }},
        {ManifestRefusal::Expired,
         {},
         [&] {
             // Published as of two days back with --expires 1, so by now it has expired.
             publish({"--expires", "1"}, now.addDays(-2));
         }},
        {ManifestRefusal::Incomplete,
         {},
         [&] {
             // Signed, but without the digest every file must carry.
             const QByteArray manifest =
                 "[/manifest]\r\nserial=1\r\nexpires=2099-01-01T00:00:00Z\r\n[a.dll]\r\n";
             served.write(ServedPath("QV_Lodvik.htm"), manifest);
             // The signature covers exactly these bytes, so only the missing per-file digest can
             // cause the refusal.
             served.write(ServedPath("QV_Lodvik.htm.sig"),
                          SignatureFileText(
                              SignEd25519(Ed25519PrivateKeyFromPem(readFileBytes(key)), manifest)));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ManifestRefusalStatus(c.refusal).toStdString());
        // Each case starts from an empty served folder holding only what its own serve step
        // writes.
        QDir(servedFolder).removeRecursively();
        c.serve();
        TempFolder program;
        WriteMainProgramStandIn(program.folder());
        if (!c.settings.isEmpty()) program.write("MySet.ini", c.settings);
        NginxServer nginx(served.path());
        ASSERT_TRUE(nginx.isRunning());

        // Empty braces keep the default limits. Passing trust makes the window demand a signed
        // manifest.
        NovarollWindow window(program.folder(), nginx.hostAndPort(), {}, {}, trust);
        WindowRecord record(window);
        ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));

        // The refusal is shown, then the summary that names it stays last.
        EXPECT_EQ(record.statuses, (QStringList{ManifestRefusalStatus(c.refusal), kInstalling,
                                                QString::fromUtf8("没有更新任何文件：") +
                                                    ManifestRefusalStatus(c.refusal) +
                                                    QString::fromUtf8("，详见 log/update.log")}));
        EXPECT_TRUE(record.mainProgramStarted);
        // The stand-in has written its mark before its folder goes.
        EXPECT_TRUE(WaitForFile(MainProgramMarker(program.folder()), 20000));
        EXPECT_FALSE(program.exists("a.dll"));
        // The refused manifest's a.dll was never even requested from nginx.
        EXPECT_EQ(RequestsFor(nginx.requestLog(), "a.dll"), QStringList());
    }
}

// A signature that could not be fetched is not a missing one, and a serial
// that cannot be recorded would leave older manifests open to replay: each
// refuses the update with its own reason.
TEST(SignedWindowTest, SignatureNotFetchedOrSerialNotRecordedSaysWhy) {
    TempFolder keys;
    const UpdateTrust trust =
        UpdateTrustFromSetting(PublicKeyText(WriteSigningKeyPair(keys.path())));
    TempFolder release;
    release.write("a.dll", "bytes");
    TempFolder served;
    QString out, err;
    QTextStream outStream(&out), errStream(&err);
    // One correct publish serves both cases. Each case breaks only the signature fetch or the
    // serial's recording.
    ASSERT_EQ(RunPublishCommand({"sign", release.path(), "--key", keys.file(kPrivateKeyFileName),
                                 "--out", served.file("update/QV_Lodvik")},
                                outStream, errStream, QDateTime::currentDateTime()),
              0)
        << err.toStdString();

    struct Case {
        const char* name;
        QString nginxConfig;
        bool settingsReadOnly;
        // A "%1" in a refusal is filled with this case's MySet.ini path, which changes with every
        // TempFolder.
        QString refusal;  // "%1": MySet.ini's path
    } cases[] = {
        {"signature answered with 503",
         "location = /update/QV_Lodvik/QV_Lodvik.htm.sig { return 503; }", false,
         QString::fromUtf8(
             "在线升级错误：升级列表的签名无法取得：升级服务器返回错误503（The server "
             "answered with HTTP status 503）")},
        {"serial not recorded",
         {},
         true,
         QString::fromUtf8(
             "在线升级错误：升级列表的序号无法记入MySet.ini，无法防止旧列表重放，本次不"
             "升级...（Unable to write to %1）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        WriteMainProgramStandIn(program.folder());
        // A recorded Serial=0 makes the published manifest newer, so its serial must be written to
        // MySet.ini.
        program.write("MySet.ini", "[UPDATE]\r\nSerial=0\r\n");
        // No write bit: read-only for root too, as the read-only attribute is on Windows.
        if (c.settingsReadOnly)
            QFile::setPermissions(program.file("MySet.ini"),
                                  QFileDevice::ReadOwner | QFileDevice::ReadGroup);
        // An empty nginxConfig adds no location, so the signature is served as published.
        NginxServer nginx(served.path(), c.nginxConfig);
        ASSERT_TRUE(nginx.isRunning());

        NovarollWindow window(program.folder(), nginx.hostAndPort(), {}, {}, trust);
        WindowRecord record(window);
        ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));

        const QString refusal =
            c.refusal.contains("%1") ? c.refusal.arg(program.file("MySet.ini")) : c.refusal;
        ASSERT_FALSE(record.statuses.isEmpty());
        // Only the first status is compared whole. The last one is checked just for its opening
        // words.
        EXPECT_EQ(record.statuses.first(), refusal);
        EXPECT_TRUE(record.statuses.last().startsWith(QString::fromUtf8("没有更新任何文件：")))
            << record.statuses.last().toStdString();
        EXPECT_FALSE(program.exists("a.dll"));
        // Neither refusal lets a request for a.dll reach nginx, and the main program still starts.
        EXPECT_EQ(RequestsFor(nginx.requestLog(), "a.dll"), QStringList());
        EXPECT_TRUE(record.mainProgramStarted);
    }
}
