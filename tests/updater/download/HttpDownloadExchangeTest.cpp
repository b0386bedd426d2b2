#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QFileInfo>
#include <chrono>
#include <future>
#include <thread>

#include "CopyValidators.h"
#include "HostileServer.h"
#include "HttpDownload.h"
#include "NginxServer.h"
#include "PatternBytes.h"
#include "RecordingProgress.h"
#include "ShortLimits.h"
#include "TempFolder.h"

// What reaches the server, what the window is told, and how a download goes
// on or stops, seen from a scripted server that keeps every request.
namespace {

using Reply = HostileServer::Reply;

const QByteArray kExchangedFile = patternBytes(20000, 7);

// A copy of the file's first bytes as an earlier download left it. The server
// here names no ETag or Last-Modified, so the manifest's datetime and the
// total are what tie a copy to its version.
void writeEarlierCopy(const TempFolder& local, const QString& name, qint64 size) {
    local.write(name, kExchangedFile.left(size));
    ASSERT_TRUE(
        WriteCopyValidators(local.file(name), {{}, {}, kExchangedFile.size(), kDateTime}).ok());
}

QByteArray wholeFileHead() {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(kExchangedFile.size()) +
           "\r\n\r\n";
}

QByteArray rangeHead(qint64 from) {
    const qint64 total = kExchangedFile.size();
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + QByteArray::number(from) +
           "-" + QByteArray::number(total - 1) + "/" + QByteArray::number(total) +
           "\r\nContent-Length: " + QByteArray::number(total - from) + "\r\n\r\n";
}

Reply headReply() {
    return {HostileServer::send(wholeFileHead())};
}
Reply bodyReply(qint64 from, qint64 to) {
    return {HostileServer::send(rangeHead(from) + kExchangedFile.mid(from, to - from))};
}

// The Host line stands first after the request line, where HTTP/1.1 asks a
// client to put it; the other lines follow in their designed order.
QByteArray expectedHead(const QString& host, const QByteArray& path) {
    return "HEAD /" + path + " HTTP/1.1\r\nHost: " + host.toUtf8() +
           "\r\n"
           "Pragma: no-cache\r\n"
           "Cache-Control: no-cache\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n"
           "\r\n";
}

QByteArray expectedGet(const QString& host, const QByteArray& path, const QByteArray& offset) {
    return "GET /" + path + " HTTP/1.1\r\nHost: " + host.toUtf8() +
           "\r\n"
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
           "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n"
           "RANGE: bytes=" +
           offset + "-\r\n\r\n";
}

DownloadOutcome download(HttpDownloader& downloader, const QString& url, const QString& path) {
    auto running = std::async(std::launch::async,
                              [&] { return downloader.HttpDownload(url, path, kDateTime); });
    if (running.wait_for(kHangBound) != std::future_status::ready) ADD_FAILURE() << "download hung";
    return running.get();
}

// The request lines name the file and the first byte wanted, the size of the
// copy already on disk.
TEST(HttpDownloadExchangeTest, RequestsAreSentByteForByte) {
    struct Case {
        const char* what;
        QString scheme;     // what stands before the host
        QString name;       // the file's path on the server
        QString trailer;    // what follows the address
        qint64 copyBefore;  // bytes an earlier download left, 0 for none
        QByteArray path;    // as the request line carries it
        QByteArray offset;
    };
    const std::vector<Case> cases = {
        // The scheme in capitals and blanks around the address change nothing.
        {"resumed", " HTTP://", "update/QV_Lodvik/Main.exe", "\r\n", 1234,
         "update/QV_Lodvik/Main.exe", "1234"},
        // No local copy: asked from byte zero, and the copy is created.
        {"new copy", "http://", "Date.txt", "", 0, "Date.txt", "0"},
        // A strict server finds a file named in any script: the request line
        // carries the name's UTF-8 bytes percent-encoded, and only there.
        {"name outside ASCII", "http://", QString::fromUtf8("update/QV_Lodvik/中文 a+b~_-.exe"), "",
         0, "update/QV_Lodvik/%E4%B8%AD%E6%96%87%20a%2Bb~_-.exe", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostileServer server({headReply(), bodyReply(c.copyBefore, kExchangedFile.size())});
        TempFolder local;
        const QString localName = QFileInfo(c.name).fileName();
        if (c.copyBefore > 0) writeEarlierCopy(local, localName, c.copyBefore);
        RecordingProgress progress;
        HttpDownloader downloader(&progress, kShortLimits);

        EXPECT_TRUE(download(downloader, c.scheme + server.hostAndPort() + "/" + c.name + c.trailer,
                             local.file(localName))
                        .ok());

        const std::vector<QByteArray> requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0], expectedHead(server.hostAndPort(), c.path)) << requests[0].data();
        EXPECT_EQ(requests[1], expectedGet(server.hostAndPort(), c.path, c.offset))
            << requests[1].data();
        EXPECT_EQ(local.read(localName), kExchangedFile);
    }
}

TEST(HttpDownloadExchangeTest, AfterACloseInTheBodyTheNextCallResumesFromTheBytesWritten) {
    HostileServer server(
        {headReply(), bodyReply(0, 9000), headReply(), bodyReply(9000, kExchangedFile.size())});
    TempFolder local;
    RecordingProgress progress;
    HttpDownloader downloader(&progress, kShortLimits);
    const QString url = "http://" + server.hostAndPort() + "/Main.exe";

    EXPECT_EQ(download(downloader, url, local.file("Main.exe")).code(),
              DownloadCode::BodyCutShort);
    EXPECT_EQ(local.read("Main.exe"), kExchangedFile.left(9000));

    EXPECT_TRUE(download(downloader, url, local.file("Main.exe")).ok());
    EXPECT_EQ(local.read("Main.exe"), kExchangedFile);
    const std::vector<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[3], expectedGet(server.hostAndPort(), "Main.exe", "9000"));
}

// The bar of a resumed download runs over the rest of the file, not the total.
TEST(HttpDownloadExchangeTest, ProgressRunsUpToTheAnnouncedRest) {
    HostileServer server({headReply(), bodyReply(5000, kExchangedFile.size())});
    TempFolder local;
    writeEarlierCopy(local, "sub/Main.exe", 5000);
    RecordingProgress progress;
    HttpDownloader downloader(&progress, kShortLimits);

    EXPECT_TRUE(download(downloader, "http://" + server.hostAndPort() + "/Main.exe",
                         local.file("sub/Main.exe"))
                    .ok());

    const auto steps = progress.steps();
    ASSERT_FALSE(steps.empty());
    qint64 previous = 0;
    for (const auto& [maximum, position] : steps) {
        EXPECT_EQ(maximum, 15000);
        EXPECT_GT(position, previous);
        EXPECT_LE(position - previous, 64 * 1024);
        previous = position;
    }
    EXPECT_EQ(previous, 15000);
    EXPECT_EQ(progress.statuses(), QStringList{QString::fromUtf8("正在更新Main.exe...")});
}

// Aborts a running download, which must then end soon, as aborted.
void abortAndExpectItEnds(HttpDownloader& downloader, std::future<DownloadOutcome>& running) {
    downloader.abort();
    ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(running.get().code(), DownloadCode::Aborted);
}

TEST(HttpDownloadExchangeTest, AbortEndsAWaitingDownloadAndEveryLaterOne) {
    HostileServer server({{HostileServer::hold()}, {HostileServer::hold()}});
    TempFolder local;
    RecordingProgress progress;
    HttpDownloader downloader(&progress);  // production bounds: only the abort can end it soon
    const QString url = "http://" + server.hostAndPort() + "/Main.exe";

    auto running = std::async(std::launch::async,
                              [&] { return downloader.HttpDownload(url, local.file("Main.exe")); });
    ASSERT_TRUE(server.waitForRequests(1, 10000));
    abortAndExpectItEnds(downloader, running);

    EXPECT_EQ(downloader.HttpDownload(url, local.file("Main.exe")).code(),
              DownloadCode::Aborted);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(local.read("Main.exe"), QByteArray());
}

TEST(HttpDownloadExchangeTest, AbortInTheBodyKeepsTheBytesWritten) {
    HostileServer server(
        {headReply(),
         {HostileServer::send(rangeHead(0) + kExchangedFile.left(8192)), HostileServer::hold()}});
    TempFolder local;
    RecordingProgress progress;
    HttpDownloader downloader(&progress);
    const QString url = "http://" + server.hostAndPort() + "/Main.exe";

    auto running = std::async(std::launch::async,
                              [&] { return downloader.HttpDownload(url, local.file("Main.exe")); });
    // Wait, boundedly, until the first two blocks are on disk.
    for (int wait = 0;
         wait < 1000 && (progress.steps().empty() || progress.steps().back().second < 8192); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    abortAndExpectItEnds(downloader, running);
    EXPECT_EQ(local.read("Main.exe"), kExchangedFile.left(8192));
}

}  // namespace

namespace {

// Failures before any answer: nothing is asked for when the copy cannot be
// opened, and an address nobody answers on ends the download at once.
TEST(HttpDownloadExchangeTest, ACopyThatCannotBeOpenedIsNotAskedFor) {
    HostileServer server({});
    TempFolder local;
    local.write("Main.exe/inside", "x");  // a folder where the copy should be
    RecordingProgress progress;
    HttpDownloader downloader(&progress, kShortLimits);
    const QString url = "http://" + server.hostAndPort() + "/Main.exe";

    // The log keeps the system's words for why the copy could not be opened.
    const std::pair<const char*, int> cases[] = {{"Main.exe", EISDIR}, {"missing/Main.exe", ENOENT}};
    for (const auto& [path, error] : cases) {
        const DownloadOutcome result = download(downloader, url, local.file(path));
        EXPECT_EQ(result.code(), DownloadCode::CopyUnwritable) << path;
        EXPECT_EQ(result.logReason(), QString::fromUtf8("无法写入临时文件（") +
                                          QString::fromLocal8Bit(std::strerror(error)) +
                                          QString::fromUtf8("）"))
            << path;
    }
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(local.exists("missing"));
}

TEST(HttpDownloadExchangeTest, AnAddressThatCannotBeReachedFails) {
    TempFolder local;
    RecordingProgress progress;
    HttpDownloader downloader(&progress, kShortLimits);
    const quint16 closedPort = freeLoopbackPort();
    const std::vector<std::pair<QString, DownloadCode>> cases = {
        {QStringLiteral("http://127.0.0.1:%1/Main.exe").arg(closedPort),
         DownloadCode::ConnectFailed},
        {QStringLiteral("http://127.0.0.1:99999/Main.exe"), DownloadCode::BadAddress},
        {QStringLiteral("http://127.0.0.1:%1/Ma\r\nin.exe").arg(closedPort),
         DownloadCode::BadAddress},
        {QStringLiteral("http:///Main.exe"), DownloadCode::BadAddress},
    };
    for (const auto& [url, outcome] : cases) {
        EXPECT_EQ(download(downloader, url, local.file("Main.exe")).code(), outcome)
            << url.toStdString();
        EXPECT_EQ(local.read("Main.exe"), QByteArray());
    }
}

}  // namespace
