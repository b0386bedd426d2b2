#include <gtest/gtest.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <thread>

#include "HttpDownload.h"
#include "NginxServer.h"
#include "PatternBytes.h"
#include "RecordingProgress.h"
#include "TempFolder.h"

// Downloads from Debian's nginx, whose ranges, HEAD and 416 answers are the
// real thing; its access log shows what was transferred.
class HttpDownloadNginxTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FNginx.isRunning()); }

    QString url(const QString& name) const {
        return QStringLiteral("http://%1/update/QV_Lodvik/%2").arg(FNginx.hostAndPort(), name);
    }
    QString localCopy(const QString& name) const { return FLocal.file("update/" + name); }
    // nginx logs a request once it has finished it, which may be a moment
    // after the download has seen what it needed and left.
    QStringList requestLog(qsizetype lines = 2) const {
        QStringList log = FNginx.requestLog();
        for (int wait = 0; wait < 500 && log.size() < lines; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            log = FNginx.requestLog();
        }
        return log;
    }

    // What a run cut off early leaves: its first bytes, kept of them or its
    // first 64 KiB, and what names the file's version, then cut or grown to
    // kept bytes (grown only over a stretch of the file that holds zeros).
    void leaveCutCopy(const QString& name, qint64 kept, const ListedFile& listed = {}) {
        class AbortAfterKeptBytes : public DownloadProgress {
          public:
            HttpDownloader* downloader = nullptr;
            qint64 kept = 0;
            void showStatus(const QString&) override {}
            void showProgress(qint64, qint64 position) override {
                if (position >= std::min<qint64>(kept, 64 * 1024)) downloader->abort();
            }
        } cut;
        cut.kept = kept;
        HttpDownloader earlierRun(&cut);
        cut.downloader = &earlierRun;
        EXPECT_EQ(earlierRun.HttpDownload(url(name), localCopy(name), listed).code(),
                  DownloadCode::Aborted);
        ASSERT_TRUE(QFile::resize(localCopy(name), kept));
    }

    TempFolder FServed;
    TempFolder FLocal;
    NginxServer FNginx{FServed.path()};
    RecordingProgress FProgress;
    HttpDownloader FDownloader{&FProgress};
};

TEST_F(HttpDownloadNginxTest, FreshDownloadFetchesTheWholeFile) {
    const QByteArray file = patternBytes(100000);
    FServed.write("update/QV_Lodvik/Main.exe", file);
    FLocal.write("update/.keep", {});

    EXPECT_TRUE(FDownloader.HttpDownload(url("Main.exe"), localCopy("Main.exe")).ok());

    EXPECT_EQ(readFileBytes(localCopy("Main.exe")), file);
    EXPECT_EQ(requestLog(), (QStringList{"HEAD /update/QV_Lodvik/Main.exe HTTP/1.1 200 0",
                                         "GET /update/QV_Lodvik/Main.exe HTTP/1.1 206 100000"}));
    ASSERT_FALSE(FProgress.steps().empty());
    EXPECT_EQ(FProgress.steps().back(), std::make_pair(qint64{100000}, qint64{100000}));
    EXPECT_EQ(FProgress.statuses().value(0), QString::fromUtf8("正在更新Main.exe..."));
}

TEST_F(HttpDownloadNginxTest, ResumedDownloadTransfersOnlyTheRest) {
    const QByteArray file = patternBytes(100000);
    FServed.write("update/QV_Lodvik/Main.exe", file);
    FLocal.write("update/.keep", {});
    leaveCutCopy("Main.exe", 40000);

    EXPECT_TRUE(FDownloader.HttpDownload(url("Main.exe"), localCopy("Main.exe")).ok());

    EXPECT_EQ(readFileBytes(localCopy("Main.exe")), file);
    EXPECT_EQ(requestLog(4).mid(2),
              (QStringList{"HEAD /update/QV_Lodvik/Main.exe HTTP/1.1 200 0",
                           "GET /update/QV_Lodvik/Main.exe HTTP/1.1 206 60000"}));
    ASSERT_FALSE(FProgress.steps().empty());
    EXPECT_EQ(FProgress.steps().front().first, 60000);
    EXPECT_EQ(FProgress.steps().back(), std::make_pair(qint64{60000}, qint64{60000}));
}

// Sizes past 2 GiB, on sparse files so the test costs no disk: the local copy
// holds all but the last block, which comes from beyond the 3 GiB mark. A file
// this large is taken only when the manifest lists its size.
TEST_F(HttpDownloadNginxTest, ResumesAFileLargerThanTwoGibibytes) {
    const qint64 held = qint64{3} << 30;
    const QByteArray tail = patternBytes(4096);
    QFile served(FServed.file("update/QV_Lodvik/Big.dat"));
    FServed.write("update/QV_Lodvik/Big.dat", {});
    ASSERT_TRUE(served.open(QIODevice::ReadWrite));
    ASSERT_TRUE(served.resize(held));
    ASSERT_TRUE(served.seek(held));
    ASSERT_EQ(served.write(tail), tail.size());
    served.close();
    QFile copy(localCopy("Big.dat"));
    FLocal.write("update/.keep", {});
    const ListedFile listed{QString(), held + tail.size()};
    leaveCutCopy("Big.dat", held, listed);

    EXPECT_TRUE(FDownloader.HttpDownload(url("Big.dat"), localCopy("Big.dat"), listed).ok());

    EXPECT_EQ(requestLog(4).mid(2),
              (QStringList{"HEAD /update/QV_Lodvik/Big.dat HTTP/1.1 200 0",
                           "GET /update/QV_Lodvik/Big.dat HTTP/1.1 206 4096"}));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.size(), held + tail.size());
    ASSERT_TRUE(copy.seek(held));
    EXPECT_EQ(copy.readAll(), tail);
    EXPECT_EQ(FProgress.steps().back(), std::make_pair(qint64{4096}, qint64{4096}));
}

TEST_F(HttpDownloadNginxTest, CopyThatHasTheWholeFileIsCompleteWithoutABodyByte) {
    const QByteArray file = patternBytes(5000);
    FServed.write("update/QV_Lodvik/Main.exe", file);
    FLocal.write("update/.keep", {});
    ASSERT_TRUE(HttpDownloader(nullptr).HttpDownload(url("Main.exe"), localCopy("Main.exe")).ok());

    EXPECT_TRUE(FDownloader.HttpDownload(url("Main.exe"), localCopy("Main.exe")).ok());

    EXPECT_EQ(readFileBytes(localCopy("Main.exe")), file);
    // The HEAD alone shows the copy whole: no GET, so no 416 to read.
    EXPECT_EQ(requestLog(3).mid(2), QStringList{"HEAD /update/QV_Lodvik/Main.exe HTTP/1.1 200 0"});
    EXPECT_TRUE(FProgress.steps().empty());
}

// The request line carries the name percent-encoded; nginx finds the file
// under its name on disk.
TEST_F(HttpDownloadNginxTest, FileNamedInChineseDownloads) {
    const QString name = QString::fromUtf8("升级 程序.exe");
    const QByteArray file = patternBytes(70000, 3);
    FServed.write("update/QV_Lodvik/" + name, file);
    FLocal.write("update/.keep", {});

    EXPECT_TRUE(FDownloader.HttpDownload(url(name), localCopy(name)).ok());

    EXPECT_EQ(readFileBytes(localCopy(name)), file);
}

TEST_F(HttpDownloadNginxTest, MissingFileFailsAndWritesNothing) {
    FLocal.write("update/.keep", {});

    const DownloadOutcome gone = FDownloader.HttpDownload(url("Gone.dll"), localCopy("Gone.dll"));
    EXPECT_EQ(gone.code(), DownloadCode::ServerError);
    EXPECT_EQ(gone.statusCode(), 404);
    EXPECT_EQ(gone.reason(), QString::fromUtf8("升级服务器返回错误404"));

    EXPECT_EQ(QFile(localCopy("Gone.dll")).size(), 0);
    // The HEAD's 404 ends it: there is nothing to ask a range of.
    const QStringList log = requestLog(1);
    ASSERT_EQ(log.size(), 1);
    EXPECT_TRUE(log[0].startsWith("HEAD /update/QV_Lodvik/Gone.dll HTTP/1.1 404 "));
    EXPECT_TRUE(FProgress.steps().empty());
}
