// The updater as its users run it: the program copied into a program folder of
// its own (its program folder is its executable's folder), started under the
// offscreen platform against nginx on loopback, left to end by itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include "Gb18030.h"
#include "NginxServer.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"

namespace {

class NovarollProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The program folder lies one level down, so a file that escaped it
        // upward would show up in root.
        QDir(root.path()).mkpath("app");
        programFolder = root.file("app") + '/';
        const QString program = programFolder + "Novaroll";
        ASSERT_TRUE(QFile::copy(NOVAROLL_UNDER_TEST, program));
        QFile::setPermissions(program, QFile::permissions(program) | QFileDevice::ExeOwner);
        WriteMainProgramStandIn(programFolder);
    }

    QString inProgram(const QString& relative) const { return programFolder + relative; }
    void serve(const QString& name, const QByteArray& bytes) {
        served.write(ServedPath(name), bytes);
    }
    void installLocally(const QString& relative, const QByteArray& bytes, const QDateTime& time) {
        writeFileBytes(inProgram(relative), bytes);
        QFile file(inProgram(relative));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // Starts the updater against host; it must end by itself within the bound.
    void runUpdater(const QString& host) {
        QProcess updater;
        startUpdater(updater, host);
        ASSERT_TRUE(updater.waitForFinished(90000)) << "the updater did not end by itself";
        EXPECT_EQ(updater.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(updater.exitCode(), 0);
    }

    void startUpdater(QProcess& updater, const QString& host) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("NOVAROLL_TEST_UPDATE_HOST", host);
        updater.setProcessEnvironment(environment);
        updater.setWorkingDirectory(workingFolder.path());
        updater.setProcessChannelMode(QProcess::ForwardedChannels);
        updater.start(inProgram("Novaroll"), {});
        ASSERT_TRUE(updater.waitForStarted(10000));
    }

    // The main program stand-in ran, in the updater's working folder.
    void expectMainProgramStarted() {
        ASSERT_TRUE(WaitForFile(MainProgramMarker(programFolder), 20000))
            << "QV_Lodvik.exe was not started";
        EXPECT_EQ(readFileBytes(MainProgramMarker(programFolder)).trimmed(),
                  QDir(workingFolder.path()).canonicalPath().toUtf8());
    }

    QString dateStamp() const {
        return SettingsFile(inProgram("MySet.ini")).readText("UPDATE", "Date", "<missing>");
    }

    // Everything in the program folder that a run is not meant to change.
    // The tools' shared lock file is theirs to keep, like MySet.ini, and the
    // run's log is where it says what it did.
    QMap<QString, QByteArray> filesOutsideUpdateFolder() const {
        return FilesBelow(programFolder, {"update/", "log/", "MySet.ini", "main-program-started",
                                          ".marker.tmp", ".dormivo.lock"});
    }

    TempFolder root;
    TempFolder served;
    TempFolder workingFolder;
    QString programFolder;
};

const QDateTime kLongAgo(QDate(2020, 1, 1), QTime(8, 0, 0), Qt::LocalTime);

TEST_F(NovarollProgramTest, UpdatesExactlyTheMissingAndOlderFiles) {
    const QByteArray newFile = patternBytes(70000, 1);
    const QByteArray olderFile = patternBytes(5000, 2);
    const QByteArray pluginFile = patternBytes(12345, 3);
    const QByteArray manifest =
        "[new.dll]\r\n"
        "datetime=2024-06-19 15:30:00\r\n"
        "[older.dll]\r\n"
        "DIR=\\\r\n"
        "datetime=2024-06-19 15:30:00\r\n"
        "[newer.dll]\r\n"
        "DIR=\\\r\n"
        "datetime=2024/6/19 15:30:00\r\n"
        "[plugin.dll]\r\n"
        "DIR=plugins\\sub\\\r\n"
        "datetime=2024-06-19 15:30\r\n"
        "[gone.dll]\r\n"
        "DIR=\\\r\n";
    serve("QV_Lodvik.htm", manifest);
    serve("Date.txt", "2024-06-19\r\n");
    serve("new.dll", newFile);
    serve("older.dll", olderFile);
    serve("newer.dll", "the server's copy, which is older");
    serve("plugin.dll", pluginFile);
    installLocally("older.dll", "old bytes", kLongAgo);
    installLocally("newer.dll", "local and newer", QDateTime::currentDateTime());

    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    runUpdater(nginx.hostAndPort());

    EXPECT_EQ(readFileBytes(inProgram("new.dll")), newFile);
    EXPECT_EQ(readFileBytes(inProgram("older.dll")), olderFile);
    EXPECT_EQ(readFileBytes(inProgram("newer.dll")), QByteArray("local and newer"));
    EXPECT_EQ(readFileBytes(inProgram("plugins/sub/plugin.dll")), pluginFile);
    EXPECT_FALSE(QFileInfo::exists(inProgram("gone.dll")));
    EXPECT_FALSE(QFileInfo::exists(inProgram("plugin.dll")));
    // Installed copies leave the update folder; nothing was asked for the newer file.
    for (const char* name : {"new.dll", "older.dll", "plugin.dll", "newer.dll"})
        EXPECT_FALSE(QFileInfo::exists(inProgram("update/") + name)) << name;
    EXPECT_TRUE(RequestsFor(nginx.requestLog(), "newer.dll").isEmpty());

    EXPECT_EQ(readFileBytes(inProgram("update/update.ini")), manifest + "\r\n");
    EXPECT_EQ(dateStamp(), "2024-06-19");
    expectMainProgramStarted();

    // The installed files keep the time they were downloaded, which is later
    // than the manifest's: a second run asks for nothing but the lists.
    const qsizetype requestsBefore = nginx.requestLog().size();
    QFile::remove(MainProgramMarker(programFolder));
    runUpdater(nginx.hostAndPort());
    const QStringList secondRun = nginx.requestLog().mid(requestsBefore);
    EXPECT_EQ(RequestsFor(secondRun, "new.dll"), QStringList());
    EXPECT_EQ(RequestsFor(secondRun, "older.dll"), QStringList());
    EXPECT_EQ(RequestsFor(secondRun, "plugin.dll"), QStringList());
    EXPECT_EQ(RequestsFor(secondRun, "QV_Lodvik.htm").size(), 1);
    EXPECT_EQ(RequestsFor(secondRun, "Date.txt").size(), 1);
    expectMainProgramStarted();
}

// With no server at all the run says so in its log, starts the main program
// and leaves the date of the last run that reached the server.
TEST_F(NovarollProgramTest, FailedManifestStillStartsTheMainProgramAndKeepsTheDate) {
    writeFileBytes(inProgram("MySet.ini"),
                   "[LINKFLAG]\r\nLinkSql=1\r\n[UPDATE]\r\nDate=2023-01-01\r\n");
    installLocally("a.dll", "kept", kLongAgo);
    const QMap<QString, QByteArray> before = filesOutsideUpdateFolder();

    // Nobody listens on this port.
    runUpdater(QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));

    expectMainProgramStarted();
    EXPECT_EQ(dateStamp(), "2023-01-01");
    EXPECT_EQ(SettingsFile(inProgram("MySet.ini")).readInteger("LINKFLAG", "LinkSql", 0), 1);
    const QString log = fromGb18030(readFileBytes(inProgram("log/update.log")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("升级清单：失败：连接不上升级服务器")))
        << log.toStdString();
    EXPECT_FALSE(QFileInfo::exists(inProgram("update/update.ini")));
    EXPECT_TRUE(QFileInfo(inProgram("update")).isDir());
    EXPECT_EQ(filesOutsideUpdateFolder(), before);
}

TEST_F(NovarollProgramTest, ManifestWithoutSectionsDownloadsNothing) {
    for (const QByteArray& page :
         {QByteArray(), QByteArray("<html><body>no files today</body></html>")}) {
        SCOPED_TRACE(page.toStdString());
        serve("QV_Lodvik.htm", page);
        serve("Date.txt", "2024-07-01");
        NginxServer nginx(served.path());
        ASSERT_TRUE(nginx.isRunning());
        const QMap<QString, QByteArray> before = filesOutsideUpdateFolder();

        runUpdater(nginx.hostAndPort());

        EXPECT_EQ(nginx.requestLog(),
                  (QStringList{QStringLiteral("GET /update/QV_Lodvik/QV_Lodvik.htm HTTP/1.1 200 %1")
                                   .arg(page.size()),
                               "GET /update/QV_Lodvik/Date.txt HTTP/1.1 200 10"}));
        EXPECT_EQ(readFileBytes(inProgram("update/update.ini")), page + "\r\n");
        EXPECT_EQ(filesOutsideUpdateFolder(), before);
        EXPECT_EQ(dateStamp(), "2024-07-01");
        expectMainProgramStarted();
        QFile::remove(MainProgramMarker(programFolder));
    }
}

// Names and folders that would leave the program folder, a copy whose digest
// is wrong and an unreadable time: none of them changes a file outside
// "update/", while a good file in the same list is still installed.
TEST_F(NovarollProgramTest, UnsafeOrUntrustworthyEntriesLeaveTheProgramFolderAlone) {
    const QString outside = root.file("outside");
    const QByteArray manifest =
        "[..]\r\n"
        "[..\\escaped.dll]\r\n"
        "[sub/escaped.dll]\r\n"
        "[climb.dll]\r\nDIR=..\\\r\n"
        "[deep.dll]\r\nDIR=plugins\\..\\..\\\r\n"
        "[absolute.dll]\r\nDIR=" +
        outside.toUtf8() +
        "/\r\n"
        "[rooted.dll]\r\nDIR=\\etc\\\r\n"
        "[mode.dll]\r\nmode=4755\r\n"
        "[drive.dll]\r\nDIR=C:\\Windows\\\r\n"
        "[digest.dll]\r\nsha256="
        "0000000000000000000000000000000000000000000000000000000000000000\r\n"
        "[unreadable.dll]\r\ndatetime=next Tuesday\r\n"
        "[good.dll]\r\nsha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\r\n";
    serve("QV_Lodvik.htm", manifest);
    serve("Date.txt", "2024-06-19");
    for (const char* name : {"climb.dll", "deep.dll", "absolute.dll", "rooted.dll", "drive.dll",
                             "digest.dll", "unreadable.dll", "escaped.dll", "mode.dll"})
        serve(name, "served bytes");
    serve("good.dll", "abc");
    installLocally("unreadable.dll", "working copy", kLongAgo);
    const QMap<QString, QByteArray> before = filesOutsideUpdateFolder();

    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    runUpdater(nginx.hostAndPort());

    QMap<QString, QByteArray> expected = before;
    expected.insert("good.dll", "abc");
    // A DIR with leading separators is below the program folder, as the
    // Windows tools join it.
    expected.insert("etc/rooted.dll", "served bytes");
    expected.insert(outside.mid(1) + "/absolute.dll", "served bytes");
    EXPECT_EQ(filesOutsideUpdateFolder(), expected);
    EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{"app"});
    // Only the good file and the one with the wrong digest were asked for.
    const QStringList log = nginx.requestLog();
    for (const char* name :
         {"climb.dll", "deep.dll", "drive.dll", "unreadable.dll", "escaped.dll", "mode.dll"})
        EXPECT_EQ(RequestsFor(log, name), QStringList()) << name;
    // Each refusal is named in the run's log with its reason.
    const QString runLog = fromGb18030(readFileBytes(inProgram("log/update.log")));
    for (const char* line :
         {"climb.dll：被拒绝：DIR指向程序文件夹之外", "drive.dll：被拒绝：DIR指定了驱动器或主机",
          "mode.dll：被拒绝：mode=4755不允许（只接受644或755）",
          "digest.dll：失败：下载的文件与升级清单的sha256不符", "good.dll：已更新"})
        EXPECT_TRUE(runLog.contains(QString::fromUtf8(line))) << line << "\n"
                                                              << runLog.toStdString();
    EXPECT_FALSE(RequestsFor(log, "digest.dll").isEmpty());
    // The copy with the wrong digest is gone, so the next run fetches it anew.
    EXPECT_FALSE(QFileInfo::exists(inProgram("update/digest.dll")));
    EXPECT_EQ(dateStamp(), "2024-06-19");
    expectMainProgramStarted();
}

// A new file gets the manifest's mode, so a new helper program arrives
// runnable; without a mode it is 0644; a mode the updater does not give is
// refused for that file and named in the log.
TEST_F(NovarollProgramTest, NewFilesGetTheListedMode) {
    const QByteArray script = "#!/bin/sh\necho ran > \"$(dirname \"$0\")/tool-ran\"\n";
    serve("QV_Lodvik.htm", "[tool.sh]\r\nmode=755\r\n[data.txt]\r\n[setuid.sh]\r\nmode=4755\r\n");
    serve("Date.txt", "2024-06-19");
    serve("tool.sh", script);
    serve("data.txt", "data");
    serve("setuid.sh", script);
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    runUpdater(nginx.hostAndPort());

    EXPECT_EQ(QFileInfo(inProgram("tool.sh")).permissions() & 0x7777,
              QFileDevice::Permissions(0x7755));
    QProcess tool;
    tool.start(inProgram("tool.sh"), {});
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitCode(), 0);
    EXPECT_EQ(readFileBytes(inProgram("tool-ran")), QByteArray("ran\n"));
    EXPECT_EQ(QFileInfo(inProgram("data.txt")).permissions() & 0x7777,
              QFileDevice::Permissions(0x6644));
    EXPECT_FALSE(QFileInfo::exists(inProgram("setuid.sh")));
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "setuid.sh"), QStringList());
    const QString log = fromGb18030(readFileBytes(inProgram("log/update.log")));
    EXPECT_TRUE(log.contains(QString::fromUtf8("setuid.sh：被拒绝：mode=4755不允许")))
        << log.toStdString();
}

// A file that cannot be replaced keeps its old bytes, and the complete copy
// waits in "update/" so the next run installs it without fetching it again.
TEST_F(NovarollProgramTest, InstallThatFailsKeepsTheOldFileAndTheCopy) {
    const QByteArray update = patternBytes(30000, 6);
    serve("QV_Lodvik.htm", "[locked.dll]\r\ndatetime=2024-06-19 15:30:00\r\n");
    serve("Date.txt", "2024-06-19");
    serve("locked.dll", update);
    installLocally("locked.dll", "old bytes", kLongAgo);
    // No write bit: read-only for root too, as the read-only attribute is on Windows.
    QFile::setPermissions(inProgram("locked.dll"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    runUpdater(nginx.hostAndPort());
    EXPECT_EQ(readFileBytes(inProgram("locked.dll")), QByteArray("old bytes"));
    EXPECT_EQ(readFileBytes(inProgram("update/locked.dll")), update);
    expectMainProgramStarted();

    QFile::setPermissions(inProgram("locked.dll"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const qsizetype requestsBefore = nginx.requestLog().size();
    runUpdater(nginx.hostAndPort());
    EXPECT_EQ(readFileBytes(inProgram("locked.dll")), update);
    EXPECT_FALSE(QFileInfo::exists(inProgram("update/locked.dll")));
    // The copy already held the whole current version: the HEAD showed it,
    // and nothing of the file was asked for again.
    const QStringList again = RequestsFor(nginx.requestLog().mid(requestsBefore), "locked.dll");
    EXPECT_FALSE(again.isEmpty());
    EXPECT_TRUE(again.filter("GET ").isEmpty()) << again.join('\n').toStdString();
}

TEST_F(NovarollProgramTest, RunCutOffMidFileResumesAndInstallsItWhole) {
    const QByteArray large = patternBytes(3 * 1024 * 1024, 7);
    serve("QV_Lodvik.htm", "[large.bin]\r\nDIR=data\\\r\n");
    serve("Date.txt", "2024-06-19");
    serve("large.bin", large);
    const QString partial = inProgram("update/large.bin");
    {
        // A slow server, so the run is surely cut off inside the file.
        NginxServer slow(served.path(),
                         "location = /update/QV_Lodvik/large.bin { limit_rate 64k; }");
        ASSERT_TRUE(slow.isRunning());
        QProcess updater;
        startUpdater(updater, slow.hostAndPort());
        QDeadlineTimer bound(60000);
        while (QFileInfo(partial).size() < 100000 && !bound.hasExpired()) QThread::msleep(20);
        updater.kill();
        ASSERT_TRUE(updater.waitForFinished(10000));
    }
    const qint64 kept = QFileInfo(partial).size();
    ASSERT_GE(kept, 100000);
    ASSERT_LT(kept, large.size());
    EXPECT_FALSE(QFileInfo::exists(inProgram("data/large.bin")));
    EXPECT_FALSE(QFileInfo::exists(MainProgramMarker(programFolder)));

    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    runUpdater(nginx.hostAndPort());

    EXPECT_EQ(readFileBytes(inProgram("data/large.bin")), large);
    EXPECT_FALSE(QFileInfo::exists(partial));
    // Only the bytes after the kept ones came over the second time.
    const QStringList gets = RequestsFor(nginx.requestLog(), "large.bin").filter("GET ");
    ASSERT_EQ(gets.size(), 1);
    EXPECT_EQ(
        gets.first(),
        QStringLiteral("GET /update/QV_Lodvik/large.bin HTTP/1.1 206 %1").arg(large.size() - kept));
    expectMainProgramStarted();
}

// The update server as MySet.ini names it (set in Setvanta or by install.sh)
// is asked instead of the built-in one; an empty key leaves the built-in one;
// a value the updater cannot ask is said, with its reason, and no other
// server is asked in its place.
TEST_F(NovarollProgramTest, AsksTheUpdateServerMySetIniNames) {
    const QByteArray file = patternBytes(20000, 9);
    serve("QV_Lodvik.htm", "[hosted.dll]\r\n");
    serve("Date.txt", "2024-06-19");
    serve("hosted.dll", file);
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    // Nobody listens here: a run that asked the built-in server gets nothing.
    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort());
    const struct {
        const char* name;
        QByteArray setting;  // the [UPDATE] section's UpdateHost line
        QString builtIn;
        bool installed;
        QByteArray logLine;
    } cases[] = {
        {"named only in MySet.ini", "UpdateHost=" + nginx.hostAndPort().toUtf8(), nobody, true,
         "hosted.dll：已更新"},
        {"with its scheme and a trailing slash",
         "UpdateHost= http://" + nginx.hostAndPort().toUtf8() + "/ ", nobody, true,
         "hosted.dll：已更新"},
        {"empty: the built-in one", "UpdateHost=", nginx.hostAndPort(), true, "hosted.dll：已更新"},
        {"refused, and nothing asked instead", "UpdateHost=" + nginx.hostAndPort().toUtf8() + "/x",
         nginx.hostAndPort(), false,
         "升级清单：失败：升级服务器地址“" + nginx.hostAndPort().toUtf8() +
             "/x”无法使用：只能写主机名和端口，不能带路径（在“数据库连接设置”的“升级服务器”中改正，"
             "即 MySet.ini 的 [UPDATE] UpdateHost）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* leftover : {"hosted.dll", "log/update.log", "update/update.ini"})
            QFile::remove(inProgram(leftover));
        QFile::remove(MainProgramMarker(programFolder));
        writeFileBytes(inProgram("MySet.ini"),
                       "[UPDATE]\r\nDate=2023-01-01\r\n" + c.setting + "\r\n");
        const qsizetype requestsBefore = nginx.requestLog().size();

        runUpdater(c.builtIn);

        EXPECT_EQ(readFileBytes(inProgram("hosted.dll")), c.installed ? file : QByteArray());
        EXPECT_EQ(nginx.requestLog().size() > requestsBefore, c.installed);
        const QString log = fromGb18030(readFileBytes(inProgram("log/update.log")));
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logLine))) << log.toStdString();
        EXPECT_EQ(dateStamp(), c.installed ? "2024-06-19" : "2023-01-01");
        expectMainProgramStarted();
    }
}

// A second start while a run works in the same program folder ends at once:
// the running one installs and starts the main program.
TEST_F(NovarollProgramTest, SecondStartWhileARunWorksEndsAtOnce) {
    serve("QV_Lodvik.htm", "[new.dll]\r\n");
    serve("Date.txt", "2024-06-19");
    serve("new.dll", patternBytes(1000, 8));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    QDir(programFolder).mkpath("update");
    // The running run's lock, held here.
    const int running = ::open(QFile::encodeName(inProgram("update/.novaroll.lock")).constData(),
                               O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(running, 0);
    ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

    QProcess second;
    startUpdater(second, nginx.hostAndPort());
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    ::close(running);

    EXPECT_TRUE(nginx.requestLog().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(inProgram("new.dll")));
    EXPECT_FALSE(QFileInfo::exists(inProgram("update/new.dll")));
    EXPECT_FALSE(QFileInfo::exists(MainProgramMarker(programFolder)));
    EXPECT_FALSE(QFileInfo::exists(inProgram("MySet.ini")));
}

// A program folder this user may not write, as after an install by another
// account: the lock cannot be taken, which is no other run. Nothing is
// updated, the reason goes to standard error and, where log/ may be written,
// into the log, the main program starts, and a box then waits for the user.
// Run as nobody when the test runs as root, whom no mode stops.
TEST_F(NovarollProgramTest, AProgramFolderTheUserMayNotWriteIsSaidAndTheMainProgramStarts) {
    const struct {
        const char* name;
        bool updateFolderThere;
        bool logWritable;
        const char* failedPath;  // below the program folder
    } cases[] = {
        {"update/ there, log/ open to all", true, true, "update/.novaroll.lock"},
        {"nothing of it writable, no update/ yet", false, false, "update"},
    };
    const bool asRoot = ::geteuid() == 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder markers;
        const QString marker = markers.file("main-program-started");
        for (const QString& folder : {root.path(), markers.path()})
            QFile::setPermissions(folder, QFileDevice::Permissions(0x7777));
        QDir(programFolder).removeRecursively();
        QDir(root.path()).mkpath("app");
        ASSERT_TRUE(QFile::copy(NOVAROLL_UNDER_TEST, inProgram("Novaroll")));
        writeFileBytes(inProgram("QV_Lodvik.exe"),
                       "#!/bin/sh\necho started > '" + QFile::encodeName(marker) + "'\n");
        for (const char* program : {"Novaroll", "QV_Lodvik.exe"})
            QFile::setPermissions(inProgram(program), QFileDevice::Permissions(0x7755));
        if (c.updateFolderThere) QDir(programFolder).mkpath("update");
        if (c.logWritable) {
            QDir(programFolder).mkpath("log");
            QFile::setPermissions(inProgram("log"), QFileDevice::Permissions(0x7777));
        }
        const QFileDevice::Permissions readOnly(0x5555);
        if (c.updateFolderThere) QFile::setPermissions(inProgram("update"), readOnly);
        QFile::setPermissions(programFolder, readOnly);

        QProcess updater;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("HOME", markers.path());
        environment.insert("NOVAROLL_TEST_UPDATE_HOST",
                           QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
        updater.setProcessEnvironment(environment);
        updater.setWorkingDirectory(markers.path());
        if (asRoot)
            updater.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups",
                                      inProgram("Novaroll")});
        else
            updater.start(inProgram("Novaroll"), {});
        ASSERT_TRUE(updater.waitForStarted(10000));

        EXPECT_TRUE(WaitForFile(marker, 20000)) << "QV_Lodvik.exe was not started";
        const QString reason = QString::fromUtf8(
                                   "当前用户不能写入程序文件夹（程序可能是由另一个帐户安装的），本"
                                   "次没有检查更新，直接启动"
                                   "管理软件。（%1：Permission denied）")
                                   .arg(inProgram(c.failedPath));
        QString said;
        QDeadlineTimer bound(20000);
        while (!said.contains(reason) && !bound.hasExpired()) {
            updater.waitForReadyRead(200);
            said += QString::fromUtf8(updater.readAllStandardError());
        }
        EXPECT_TRUE(said.contains(reason)) << said.toStdString();
        // The box waits for its OK; the program has not ended on its own.
        EXPECT_EQ(updater.state(), QProcess::Running);
        updater.kill();
        updater.waitForFinished(10000);

        const QString log = fromGb18030(readFileBytes(inProgram("log/update.log")));
        if (c.logWritable)
            EXPECT_TRUE(log.contains(QString::fromUtf8("升级：未进行：") + reason))
                << log.toStdString();
        else
            EXPECT_FALSE(QFileInfo::exists(inProgram("log/update.log")));
        EXPECT_FALSE(QFileInfo::exists(inProgram("update/.novaroll.lock")));
        for (const char* folder : {"", "update", "log"})
            QFile::setPermissions(inProgram(folder), QFileDevice::Permissions(0x7755));
    }
}

// What runs killed midway left, the replacement's ".name.XXXXXX" files, goes;
// files of that look which are not the run's own stay.
TEST_F(NovarollProgramTest, TemporaryFilesOfKilledRunsAreRemoved) {
    serve("QV_Lodvik.htm", "[large.bin]\r\nDIR=data\\\r\ndatetime=2000-01-01\r\n");
    serve("Date.txt", "2024-06-19");
    serve("large.bin", "new");
    installLocally("data/large.bin", "installed", QDateTime::currentDateTime());
    const QStringList leftovers{"update/.large.bin.a1B2c3", "update/.update.ini.Zz9yX8",
                                "update/..large.bin.validators.Q1w2E3", "data/.large.bin.q1w2e3",
                                ".MySet.ini.k7K7k7"};
    const QStringList notOurs{"data/.other.abcdef", "data/.large.bin.toolongname", "data/x.abcdef"};
    for (const QString& file : leftovers + notOurs) writeFileBytes(inProgram(file), "bytes");
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    runUpdater(nginx.hostAndPort());

    for (const QString& file : leftovers)
        EXPECT_FALSE(QFileInfo::exists(inProgram(file))) << file.toStdString();
    for (const QString& file : notOurs)
        EXPECT_TRUE(QFileInfo::exists(inProgram(file))) << file.toStdString();
    EXPECT_EQ(readFileBytes(inProgram("data/large.bin")), QByteArray("installed"));
}

}  // namespace
