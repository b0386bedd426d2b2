// The updater window in this process, against nginx on loopback: what the user
// sees in statusLabel and the progress bar, in order, and what closing it early does.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QScreen>

#include "Gb18030.h"
#include "NginxServer.h"
#include "NovarollWindow.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"
#include "WindowRecord.h"

namespace {

// Each test compares whole statusLabel texts with these strings, so they must match the window's
// captions character for character.
const QString kStarting = QString::fromUtf8("管理软件在线升级...");
const QString kManifestFailed = QString::fromUtf8("在线升级错误...");
const QString kDownloadsDone = QString::fromUtf8("客户端升级完成...");
const QString kInstalling = QString::fromUtf8("正在更新文件...");
// kNoServer is the summary that stays last when the manifest could not be fetched for want of a
// connection.
const QString kNoServer =
    QString::fromUtf8("没有更新任何文件：连接不上升级服务器，详见 log/update.log");

// Each test gets two fresh folders: program is the folder the window updates, and served is the
// root that nginx hands files out from. Runs therefore never share files, settings or logs.
class MainWindowTest : public ::testing::Test {
  protected:
    // The main program is put in place before any window exists, because tests check that a run
    // ends by starting it.
    void SetUp() override { WriteMainProgramStandIn(program.folder()); }
    void serve(const QString& name, const QByteArray& bytes) {
        served.write(ServedPath(name), bytes);
    }
    // A window on host, run to its end; what it showed stays in the record.
    WindowRecord runToTheEnd(const QString& host) {
        // The window is built before the record, and no event is processed between them.
        // processEventsUntil is what lets the run go on.
        NovarollWindow window(program.folder(), host);
        WindowRecord record(window);
        // EXPECT rather than ASSERT, so that a run still going after 30 seconds still returns what
        // it showed for the caller's own checks.
        EXPECT_TRUE(processEventsUntil([&] { return record.done; }, 30000));
        // Only the record leaves this function, and the window is destroyed on return. Callers
        // therefore read the recorded statuses, not statusLabel.
        return record;
    }

    TempFolder program;
    TempFolder served;
};

TEST_F(MainWindowTest, IsBuiltAsDesignedAndCreatesTheUpdateFolder) {
    // Nothing listens on a free loopback port, so the run fails at its first connection and no
    // server is needed to check the layout.
    NovarollWindow window(program.folder(), QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
    WindowRecord record(window);
    // The update folder already exists straight after construction, before any event has been
    // processed.
    EXPECT_TRUE(QFileInfo(program.file("update")).isDir());
    EXPECT_EQ(window.windowTitle(),
              QString::fromUtf8("Qarvel管理软件在线升级系统 - Dormivo管理系统"));
    EXPECT_EQ(window.size(), QSize(505, 113));
    // Equal minimum and maximum sizes fix the window at 505×113, so the user cannot resize it.
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    // ASSERT stops the test if the members are not the children of the designed object names. The
    // checks below read them through the members.
    ASSERT_EQ(window.findChild<QLabel*>("Label4"), window.statusLabel);
    ASSERT_EQ(window.findChild<QProgressBar*>("FlatProgressBar1"), window.progressBar);
    // The label holds kStarting before the run has shown anything.
    EXPECT_EQ(window.statusLabel->text(), kStarting);
    // The designed size is the initial caption's own; the label grows only
    // with a longer text.
    EXPECT_EQ(window.statusLabel->geometry(), QRect(10, 28, 114, 12));
    EXPECT_EQ(window.font().family(), QString::fromUtf8("宋体"));
    // The stand-in draws at 11 pixels what "宋体" drew at 12.
    EXPECT_EQ(window.font().pixelSize(), 11);
    EXPECT_EQ(window.progressBar->geometry(), QRect(8, 48, 489, 25));
    EXPECT_EQ(window.progressBar->minimum(), 0);
    EXPECT_EQ(window.progressBar->maximum(), 100);
    // The position is checked only after show(), when the frame geometry is known.
    window.show();
    // Shown at the centre of its screen, by the integer halves of both sizes.
    const QRect screen = window.screen()->geometry();
    // For example, a 1920×1080 screen and a 515×140 frame give 960 − 257 = 703 and 540 − 70 = 470,
    // because integer halves drop the odd pixel.
    EXPECT_EQ(window.frameGeometry().topLeft(),
              QPoint(screen.width() / 2 - window.frameGeometry().width() / 2,
                     screen.height() / 2 - window.frameGeometry().height() / 2));
    // The run, which fails to connect, is let end before the window and the folders are destroyed.
    ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));
}

TEST_F(MainWindowTest, ShowsTheDownloadThenTheEndOfTheRunInOrder) {
    const QByteArray file = patternBytes(20000, 4);
    // The manifest lists one file as a bracketed section with CRLF line ends, so the run downloads
    // and installs just a.dll.
    serve("QV_Lodvik.htm", "[a.dll]\r\n");
    serve("a.dll", file);
    serve("Date.txt", "2024-06-19");
    // nginx is started only after every file it must serve has been written.
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    NovarollWindow window(program.folder(), nginx.hostAndPort());
    WindowRecord record(window);
    ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));

    const QString summary = QString::fromUtf8("升级完成：1个文件已更新");
    // The statuses in order are: a.dll downloading, downloads done, installing, then the summary
    // that stays in the label.
    EXPECT_EQ(record.statuses, (QStringList{QString::fromUtf8("正在更新a.dll..."), kDownloadsDone,
                                            kInstalling, summary}));
    EXPECT_EQ(window.statusLabel->text(), summary);
    ASSERT_GE(record.progress.size(), 3);
    // Each progress entry is (maximum, value). The first two reset the bar to its designed 0–100
    // range before the download's gauge takes over.
    EXPECT_EQ(record.progress[0], std::make_pair(100, 0));
    EXPECT_EQ(record.progress[1], std::make_pair(100, 0));
    // Then the download's own gauge, rising to the file's length.
    for (qsizetype i = 2; i < record.progress.size(); ++i) {
        EXPECT_EQ(record.progress[i].first, file.size());
        if (i > 2) {
            EXPECT_GT(record.progress[i].second, record.progress[i - 1].second);
        }
    }
    // For the 20000-byte file the gauge ends at (20000, 20000).
    EXPECT_EQ(record.progress.last(), std::make_pair(int(file.size()), int(file.size())));
    EXPECT_TRUE(record.mainProgramStarted);
    // The installed a.dll must equal the served bytes exactly.
    EXPECT_EQ(program.read("a.dll"), file);
}

TEST_F(MainWindowTest, FailedManifestShowsTheErrorThenGoesOn) {
    // No server listens on this port, so the manifest fetch is refused.
    const WindowRecord record = runToTheEnd(QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
    // The reason follows the designed text, libcurl's words after it:
    // "（Failed to connect to 127.0.0.1 port ... : Couldn't connect to server）".
    ASSERT_EQ(record.statuses.size(), 3) << record.statuses.join('\n').toStdString();
    EXPECT_TRUE(
        record.statuses[0].startsWith(kManifestFailed + QString::fromUtf8("连接不上升级服务器（")))
        << record.statuses[0].toStdString();
    // The reason is compared with curl_easy_strerror, so the test follows the wording of the
    // libcurl in use.
    EXPECT_TRUE(record.statuses[0].endsWith(
        QString::fromUtf8(curl_easy_strerror(CURLE_COULDNT_CONNECT)) + QString::fromUtf8("）")))
        << record.statuses[0].toStdString();
    EXPECT_EQ(record.statuses.mid(1), (QStringList{kInstalling, kNoServer}));
    // Only the reset to (100, 0) is recorded, since no file list was obtained and no download
    // began.
    EXPECT_EQ(record.progress, (QList<std::pair<int, int>>{{100, 0}}));
    EXPECT_TRUE(record.mainProgramStarted);
    // No date came, so none is written: MySet.ini is not even created.
    EXPECT_FALSE(program.exists("MySet.ini"));
}

TEST_F(MainWindowTest, ManifestPageAnsweredWithAnErrorShowsItsStatus) {
    // No manifest is served, so nginx answers its page with 404 while Date.txt stays available.
    serve("Date.txt", "2024-06-19");
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    const WindowRecord record = runToTheEnd(nginx.hostAndPort());
    // The status appears twice in the text: once in the designed wording and once in libcurl's
    // detail in parentheses.
    EXPECT_EQ(
        record.statuses,
        (QStringList{
            kManifestFailed +
                QString::fromUtf8(
                    "升级服务器返回错误404（The server answered with HTTP status 404）"),
            kInstalling,
            QString::fromUtf8("没有更新任何文件：升级服务器返回错误404，详见 log/update.log")}));
    EXPECT_TRUE(record.mainProgramStarted);
}

TEST_F(MainWindowTest, FileTheServerCannotGiveShowsWhyThenTheRunGoesOn) {
    // gone.dll is listed first but never served. The test shows that one file's failure does not
    // stop the next file.
    serve("QV_Lodvik.htm", "[gone.dll]\r\n[a.dll]\r\n");
    serve("a.dll", "kept");
    serve("Date.txt", "2024-06-19");
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    const WindowRecord record = runToTheEnd(nginx.hostAndPort());
    // gone.dll gets only its failure line. The summary counts one file updated and one failed.
    EXPECT_EQ(record.statuses,
              (QStringList{QString::fromUtf8("gone.dll下载失败：升级服务器返回错误404"),
                           QString::fromUtf8("正在更新a.dll..."), kDownloadsDone, kInstalling,
                           QString::fromUtf8("1个文件已更新，1个文件失败：详见 log/update.log")}));
    EXPECT_FALSE(program.exists("gone.dll"));
    // a.dll is still installed after the failure before it.
    EXPECT_EQ(program.read("a.dll"), QByteArray("kept"));
}

TEST_F(MainWindowTest, ClosingEarlyStopsTheRunWhereItIs) {
    // 2 MiB at nginx's limit_rate of 32k (32 × 1024 bytes per second) takes about 64 s, so the
    // window is surely closed mid-download.
    const QByteArray large = patternBytes(2 * 1024 * 1024, 5);
    serve("QV_Lodvik.htm", "[large.bin]\r\n[after.dll]\r\n");
    serve("large.bin", large);
    serve("after.dll", "later");
    serve("Date.txt", "2024-06-19");
    NginxServer nginx(served.path(), "location = /update/QV_Lodvik/large.bin { limit_rate 32k; }");
    ASSERT_TRUE(nginx.isRunning());

    // A unique_ptr lets the window be destroyed at a chosen moment while the record is still alive
    // to be checked.
    auto window = std::make_unique<NovarollWindow>(program.folder(), nginx.hostAndPort());
    WindowRecord record(*window);
    window->show();
    ASSERT_TRUE(processEventsUntil(
        [&] { return record.statuses.contains(QString::fromUtf8("正在更新large.bin...")); },
        30000));
    // The close waits for the worker; the shut connection makes that prompt.
    window->close();
    window.reset();
    // Runs any events still posted, so that a late done or main-program start would be recorded
    // before the checks.
    QCoreApplication::processEvents();

    EXPECT_FALSE(record.done);
    EXPECT_FALSE(record.mainProgramStarted);
    // Waiting half a second for the marker shows the main program was not started at all, rather
    // than started late.
    EXPECT_FALSE(WaitForFile(MainProgramMarker(program.folder()), 500));
    EXPECT_FALSE(program.exists("MySet.ini"));
    EXPECT_FALSE(program.exists("large.bin"));
    EXPECT_FALSE(program.exists("after.dll"));
    // The partial copy stays for the next run.
    EXPECT_GT(QFileInfo(program.file("update/large.bin")).size(), 0);
    EXPECT_LT(QFileInfo(program.file("update/large.bin")).size(), large.size());
    // nginx's log holds no request for after.dll or Date.txt, so the run stopped before its next
    // fetch.
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "after.dll"), QStringList());
    EXPECT_EQ(RequestsFor(nginx.requestLog(), "Date.txt"), QStringList());
}

TEST_F(MainWindowTest, DateStampThatCannotBeWrittenIsShownAndTheRunEnds) {
    // An empty manifest names no files, so the run's first status is kDownloadsDone.
    serve("QV_Lodvik.htm", "");
    serve("Date.txt", "2024-06-19");
    program.write("MySet.ini", "[UPDATE]\r\nDate=old\r\n");
    // No write bit: read-only for root too, as the read-only attribute is on Windows.
    QFile::setPermissions(program.file("MySet.ini"),
                          QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());

    NovarollWindow window(program.folder(), nginx.hostAndPort());
    WindowRecord record(window);
    ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));
    // The write failure names the full path of MySet.ini.
    const QString failure = "Unable to write to " + program.file("MySet.ini");
    const QString summary =
        QString::fromUtf8("0个文件已更新，升级日期未能写入MySet.ini：详见 log/update.log");
    // The write failure is shown on its own before the summary, which then names it.
    EXPECT_EQ(record.statuses, (QStringList{kDownloadsDone, kInstalling, failure, summary}));
    EXPECT_EQ(window.statusLabel->text(), summary);
    EXPECT_TRUE(record.mainProgramStarted);
    // The old date stays as it was, byte for byte.
    EXPECT_EQ(program.read("MySet.ini"), QByteArray("[UPDATE]\r\nDate=old\r\n"));
}

// Each kind of failure is named where the user sees it last, the window's
// summary, and stays in log/update.log with its reason.
TEST_F(MainWindowTest, FailuresLeaveTheirLineInTheLogAndTheLastText) {
    // The summary for the cases where one file fails and none is updated.
    const QString someFailed = QString::fromUtf8("0个文件已更新，1个文件失败：详见 log/update.log");
    struct Case {
        const char* what;
        // An empty manifest selects the case with no server: the host gets an unused port instead
        // of nginx's.
        QByteArray manifest;  // empty: no server at all
        QString shown;        // a status the run showed before its summary
        QString summary;
        QString logLine;
    } cases[] = {
        {"digest mismatch",
         "[d.dll]\r\nsha256="
         "0000000000000000000000000000000000000000000000000000000000000000\r\n",
         QString::fromUtf8("d.dll被拒绝：下载的文件与升级清单的sha256不符，已删除"), someFailed,
         QString::fromUtf8("d.dll：失败：下载的文件与升级清单的sha256不符，已删除")},
        {"refused DIR", "[d.dll]\r\nDIR=..\\\r\n",
         QString::fromUtf8("d.dll被拒绝：DIR指向程序文件夹之外（DIR=..\\）"), someFailed,
         QString::fromUtf8("d.dll：被拒绝：DIR指向程序文件夹之外（DIR=..\\）")},
        {"no server",
         {},
         {},
         kNoServer,
         QString::fromUtf8(
             "升级清单：失败：连接不上升级服务器（Failed to connect to 127.0.0.1 port ")},
    };
    // Each case uses its own folders and its own nginx, so one case's files and log cannot reach
    // another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder folder;
        TempFolder files;
        WriteMainProgramStandIn(folder.folder());
        files.write(ServedPath("QV_Lodvik.htm"), c.manifest);
        // d.dll is always served, so any refusal comes from the manifest's terms and not from a
        // failed download.
        files.write(ServedPath("d.dll"), "served");
        files.write(ServedPath("Date.txt"), "2024-06-19");
        NginxServer nginx(files.path());
        ASSERT_TRUE(nginx.isRunning());
        const QString host = c.manifest.isEmpty()
                                 ? QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort())
                                 : nginx.hostAndPort();

        NovarollWindow window(folder.folder(), host);
        WindowRecord record(window);
        ASSERT_TRUE(processEventsUntil([&] { return record.done; }, 30000));

        EXPECT_EQ(window.statusLabel->text(), c.summary);
        // An empty shown skips the check of an intermediate status.
        if (!c.shown.isEmpty()) {
            EXPECT_TRUE(record.statuses.contains(c.shown))
                << record.statuses.join('\n').toStdString();
        }
        // The log is written in GB18030 and is decoded before matching.
        const QString log = fromGb18030(folder.read("log/update.log"));
        EXPECT_TRUE(log.contains(c.logLine)) << log.toStdString();
        // The log's result line repeats the same summary the label ends with.
        EXPECT_TRUE(log.contains(QString::fromUtf8("结果：") + c.summary)) << log.toStdString();
        // In no case does d.dll reach the program folder.
        EXPECT_FALSE(folder.exists("d.dll"));
    }
}

}  // namespace
