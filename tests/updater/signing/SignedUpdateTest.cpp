// Signed updates end to end: releases published with the publisher's tool,
// served by nginx on loopback, fetched by the updater program built with the
// test's public key. Whatever is changed, missing, replayed or stale installs
// nothing, and the main program starts all the same.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>

#include "NginxServer.h"
#include "PublishCommand.h"
#include "SettingsFile.h"
#include "SigningKeyFiles.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"

namespace {

const QDateTime kLongAgo(QDate(2020, 1, 1), QTime(8, 0, 0), Qt::LocalTime);

// Runs the publisher's tool; its exit status must be 0.
void runPublisher(const QStringList& arguments) {
    QProcess tool;
    tool.start(NOVAROLL_PUBLISH, arguments);
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

class SignedUpdateTest : public ::testing::Test {
  protected:
    void SetUp() override {
        runPublisher({"keygen", keys.path()});
        publicKey = QString::fromLatin1(readFileBytes(keys.file(kPublicKeyFileName)).trimmed());
        releaseFile("app.dll", patternBytes(40000, 1));
        releaseFile("plugins/plugin.dll", patternBytes(9000, 2));
        useProgramFolder("app");
    }

    // A fresh program folder below root, holding the updater and the main program stand-in.
    void useProgramFolder(const QString& name) {
        QDir(root.path()).mkpath(name);
        programFolder = root.file(name) + '/';
        const QString program = programFolder + "Novaroll";
        ASSERT_TRUE(QFile::copy(NOVAROLL_UNDER_TEST, program));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        WriteMainProgramStandIn(programFolder);
    }
    void releaseFile(const QString& relative, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(release.file(relative)).absolutePath());
        writeFileBytes(release.file(relative), bytes);
    }
    QString servedFolder() const { return served.file("update/QV_Lodvik"); }
    QString servedFile(const QString& name) const { return served.file(ServedPath(name)); }
    QString inProgram(const QString& relative) const { return programFolder + relative; }
    // Makes an installed file look installed long ago, before anything published here.
    void ageInstalledFile(const QString& relative) {
        QFile installed(inProgram(relative));
        ASSERT_TRUE(installed.open(QIODevice::ReadWrite));
        ASSERT_TRUE(installed.setFileTime(kLongAgo, QFileDevice::FileModificationTime));
    }

    // Signs the release into the served folder with the test's key.
    void publish(const QStringList& extra = {}) {
        runPublisher(QStringList{"sign", release.path(), "--key", keys.file(kPrivateKeyFileName),
                                 "--out", servedFolder()} +
                     extra);
    }

    // Runs the updater built with trustedKey (none when empty) until it ends by itself.
    void runUpdater(const NginxServer& nginx, const QString& trustedKey) {
        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("NOVAROLL_TEST_UPDATE_HOST", nginx.hostAndPort());
        environment.insert("NOVAROLL_TEST_UPDATE_PUBLIC_KEY", trustedKey);
        updater.setProcessEnvironment(environment);
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        updater.start(inProgram("Novaroll"), {});
        ASSERT_TRUE(updater.waitForFinished(90000)) << "the updater did not end by itself";
        EXPECT_EQ(updater.exitCode(), 0);
        ASSERT_TRUE(WaitForFile(MainProgramMarker(programFolder), 20000))
            << "QV_Lodvik.exe was not started";
        QFile::remove(MainProgramMarker(programFolder));
    }

    QMap<QString, QByteArray> installedFiles() const {
        // The run's log says what it refused; it is not an installed file.
        return FilesBelow(programFolder, {"update/", "log/", "MySet.ini", "main-program-started",
                                          ".marker.tmp", ".dormivo.lock"});
    }
    QString acceptedSerial() const {
        return SettingsFile(inProgram("MySet.ini")).readText("UPDATE", "Serial", "<none>");
    }
    static QStringList fileRequests(const QStringList& log) {
        return RequestsFor(log, "app.dll") + RequestsFor(log, "plugin.dll");
    }

    TempFolder root;
    TempFolder keys;
    TempFolder release;
    TempFolder served;
    QString programFolder;
    QString publicKey;
};

TEST_F(SignedUpdateTest, PublishedReleaseInstallsAndItsSerialIsKept) {
    publish({"--serial", "100"});
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    runUpdater(nginx, publicKey);

    EXPECT_EQ(readFileBytes(inProgram("app.dll")), patternBytes(40000, 1));
    EXPECT_EQ(readFileBytes(inProgram("plugins/plugin.dll")), patternBytes(9000, 2));
    EXPECT_EQ(acceptedSerial(), "100");
    EXPECT_EQ(SettingsFile(inProgram("MySet.ini")).readText("UPDATE", "Date", ""),
              QDate::currentDate().toString("yyyy-MM-dd"));
    // The terms section is never taken for a file.
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "manifest"), QStringList());
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "QV_Lodvik.htm.sig").size(), 1);
}

// Each of these reaches the updater as a manifest it must not take: it
// downloads and installs nothing, records no serial, and starts the main
// program as after any failed update.
TEST_F(SignedUpdateTest, ChangedMissingForeignOrExpiredManifestsInstallNothing) {
    TempFolder otherKeys;
    runPublisher({"keygen", otherKeys.path()});
    struct Case {
        const char* what;
        std::function<void()> serve;
    } cases[] = {
        {"a byte changed after signing",
         [&] {
             publish();
             QByteArray manifest = readFileBytes(servedFile("QV_Lodvik.htm"));
             const qsizetype at = manifest.indexOf("DIR=plugins") + 4;
             manifest[at] = 'P';
             writeFileBytes(servedFile("QV_Lodvik.htm"), manifest);
         }},
        {"no signature",
         [&] {
             publish();
             QFile::remove(servedFile("QV_Lodvik.htm.sig"));
         }},
        {"signed by another key",
         [&] {
             runPublisher({"sign", release.path(), "--key", otherKeys.file(kPrivateKeyFileName),
                           "--out", servedFolder()});
         }},
        {"expired yesterday",
         [&] {
             QString out, err;
             QTextStream outStream(&out), errStream(&err);
             ASSERT_EQ(
                 RunPublishCommand({"sign", release.path(), "--key", keys.file(kPrivateKeyFileName),
                                    "--out", servedFolder(), "--expires", "30"},
                                   outStream, errStream, QDateTime::currentDateTime().addDays(-31)),
                 0)
                 << err.toStdString();
         }},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(servedFolder()).removeRecursively();
        c.serve();
        useProgramFolder(QStringLiteral("case%1").arg(++run));
        const QMap<QString, QByteArray> before = installedFiles();
        NginxServer nginx(served.path());
        ASSERT_TRUE(nginx.isRunning());

        runUpdater(nginx, publicKey);

        EXPECT_EQ(installedFiles(), before);
        EXPECT_EQ(fileRequests(nginx.requestLog()), QStringList());
        EXPECT_EQ(acceptedSerial(), "<none>");
        EXPECT_FALSE(QFileInfo::exists(inProgram("update/update.ini")));
    }
}

// A machine that took a newer manifest refuses an older one served again,
// although its signature holds and its files match it.
TEST_F(SignedUpdateTest, ReplayedOlderManifestInstallsNothing) {
    publish({"--serial", "100"});
    TempFolder olderRelease;
    for (const QString& name : QDir(servedFolder()).entryList(QDir::Files))
        writeFileBytes(olderRelease.file(name), readFileBytes(QDir(servedFolder()).filePath(name)));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    runUpdater(nginx, publicKey);
    ASSERT_EQ(readFileBytes(inProgram("app.dll")), patternBytes(40000, 1));

    // Installed long before the next release, which holds a new app.dll.
    ageInstalledFile("app.dll");
    releaseFile("app.dll", patternBytes(40000, 7));
    publish({"--serial", "200"});
    runUpdater(nginx, publicKey);
    ASSERT_EQ(readFileBytes(inProgram("app.dll")), patternBytes(40000, 7));
    ASSERT_EQ(acceptedSerial(), "200");

    // The older release comes back, and the installed file looks older than
    // it, so only the serial stands between the machine and the old file.
    for (const QString& name : QDir(olderRelease.path()).entryList(QDir::Files))
        writeFileBytes(servedFile(name), olderRelease.read(name));
    ageInstalledFile("app.dll");
    const qsizetype requestsBefore = nginx.requestLog().size();

    runUpdater(nginx, publicKey);

    EXPECT_EQ(readFileBytes(inProgram("app.dll")), patternBytes(40000, 7));
    EXPECT_EQ(fileRequests(nginx.requestLog().mid(requestsBefore)), QStringList());
    EXPECT_EQ(acceptedSerial(), "200");
}

// A file replaced on the server after signing downloads, fails its digest
// and is never installed; the copy is dropped so the next run fetches it anew.
TEST_F(SignedUpdateTest, FileSwappedAfterSigningIsNeverInstalled) {
    publish();
    writeFileBytes(servedFile("app.dll"), patternBytes(40000, 3));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    writeFileBytes(inProgram("app.dll"), "working copy");
    ageInstalledFile("app.dll");

    runUpdater(nginx, publicKey);

    EXPECT_EQ(readFileBytes(inProgram("app.dll")), QByteArray("working copy"));
    EXPECT_FALSE(RequestsFor(nginx.requestLog(), "app.dll").isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inProgram("update/app.dll")));
    // The file the publisher signed still installs beside it.
    EXPECT_EQ(readFileBytes(inProgram("plugins/plugin.dll")), patternBytes(9000, 2));
}

// Built without a key the updater takes manifests as it always did: signed
// ones, with the terms section left out of the files, and unsigned ones
// without digests. Built with a key, the unsigned one installs nothing.
TEST_F(SignedUpdateTest, WithoutAKeyManifestsAreTakenAsBefore) {
    publish();
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    runUpdater(nginx, QString());
    EXPECT_EQ(readFileBytes(inProgram("app.dll")), patternBytes(40000, 1));
    EXPECT_EQ(readFileBytes(inProgram("plugins/plugin.dll")), patternBytes(9000, 2));
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "QV_Lodvik.htm.sig"), QStringList());
    EXPECT_EQ(acceptedSerial(), "<none>");

    QDir(servedFolder()).removeRecursively();
    served.write(ServedPath("QV_Lodvik.htm"), "[hand.dll]\r\nDIR=\\\r\n");
    served.write(ServedPath("hand.dll"), "written by hand");
    runUpdater(nginx, QString());
    EXPECT_EQ(readFileBytes(inProgram("hand.dll")), QByteArray("written by hand"));

    useProgramFolder("keyed");
    runUpdater(nginx, publicKey);
    EXPECT_FALSE(QFileInfo::exists(inProgram("hand.dll")));
}

}  // namespace
