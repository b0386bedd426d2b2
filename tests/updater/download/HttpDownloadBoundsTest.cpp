/*
 * Drives HttpDownloader against a HostileServer whose script holds two replies per row: the head
 * reply answers the first connection and the get reply the second. Each row checks both the
 * DownloadCode and the bytes left in the local copy. The rows cover announced lengths far past the
 * file, open-ended ranges, chunked bodies, bodies that never end, and a trickle, each with or
 * without a listed size. Each download runs on its own thread, so a hang fails at kHangBound
 * instead of blocking the suite.
 */
#include <gtest/gtest.h>

#include <QFileInfo>
#include <chrono>
#include <future>
#include <optional>
#include <ostream>

#include "CopyValidators.h"
#include "HostileServer.h"
#include "HttpDownload.h"
#include "PatternBytes.h"
#include "RecordingProgress.h"
#include "ShortLimits.h"
#include "TempFolder.h"

// What bounds a download on a server that never stops: the speed floor for a
// trickle, and the manifest's size (else the announced length, which a file
// without a listed size may not take past kMostBytesOfAnUnsizedFile) for an
// endless or oversized body. And chunked answers, whose chunk headers are no
// bytes of the file, and whose whole-file form only a listed size and digest
// can prove.
namespace {

using Reply = HostileServer::Reply;

// The file every row is measured against: 10000 bytes, matching the listed size and announced
// length used below.
const QByteArray kBoundedFile = patternBytes(10000, 5);

// Encodes body as chunks of chunkBytes, each with a hex size line, then adds the closing zero
// chunk. For example, 10000 bytes at 4096 give chunks of hex 1000, 1000 and 710, and an empty body
// gives only the zero chunk. chunkBytes must be above zero or the loop never advances.
QByteArray chunked(const QByteArray& body, int chunkBytes) {
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += chunkBytes) {
        const QByteArray chunk = body.mid(at, chunkBytes);
        out += QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// listedSize and digestListed form the manifest entry; copyAfter is the exact local content
// expected afterwards, empty when nothing may remain.
struct BoundsCase {
    const char* name;
    Reply head;
    Reply get;
    std::optional<qint64> listedSize;
    DownloadCode expected;
    QByteArray copyAfter;
    bool anyPrefix = false;  // a trickle may be cut anywhere
    bool digestListed = false;
};

// Lets gtest print a row by its name rather than by dumping its byte arrays.
void PrintTo(const BoundsCase& row, std::ostream* out) {
    *out << row.name;
}

std::vector<BoundsCase> boundsCases() {
    const QByteArray headWithLength = "HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n";
    const QByteArray headWithoutLength = "HTTP/1.1 200 OK\r\n\r\n";
    // Far more than the file, and then the server keeps the connection open.
    const QByteArray endless = kBoundedFile + QByteArray(300000, 'X');
    // 2^40 bytes.
    const QByteArray tebibyte = "1099511627776";
    const QByteArray chunkedWhole = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    // Rows with no listed size that face a huge length expect BodyOverBound. With a listed size of
    // 10000, the same endless bodies end Complete with exactly kBoundedFile, while a whole answer
    // announcing another length gives SizeDiffersFromList. The trickle sends 10000 bytes at 100 ms
    // each, 10 bytes a second against a floor of 1000, so it expects TooSlow with a prefix
    // written, possibly empty.
    return {
        {"AnnouncedTebibyteWithoutAListedSizeIsRefusedAtTheBound",
         {HostileServer::send("HTTP/1.1 200 OK\r\nContent-Length: " + tebibyte + "\r\n\r\n")},
         {HostileServer::send("HTTP/1.1 200 OK\r\nContent-Length: " + tebibyte + "\r\n\r\n" +
                              endless),
          HostileServer::hold()},
         std::nullopt,
         DownloadCode::BodyOverBound,
         {}},
        {"EndlessRangeWithoutAListedSizeIsRefusedAtTheBound",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send("HTTP/1.1 206 Partial Content\r\n"
                              "Content-Range: bytes 0-1099511627775/" +
                              tebibyte + "\r\n\r\n" + endless),
          HostileServer::hold()},
         std::nullopt,
         DownloadCode::BodyOverBound,
         {}},
        {"ChunkedWholeAnswerWithoutAListedSizeIsNotWritten",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send(chunkedWhole + chunked(kBoundedFile, 4096))},
         std::nullopt,
         DownloadCode::NoLength,
         {}},
        {"ChunkedWholeAnswerProvenByTheListedSizeAndDigestIsTaken",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send(chunkedWhole + chunked(kBoundedFile, 4096))},
         10000,
         DownloadCode::Complete,
         kBoundedFile,
         false,
         true},
        {"EndlessChunkedWholeAnswerStopsAtTheListedSize",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send(chunkedWhole + QByteArray::number(endless.size(), 16) + "\r\n" +
                              endless),
          HostileServer::hold()},
         10000,
         DownloadCode::Complete,
         kBoundedFile,
         false,
         true},
        {"TrickleEndsAtTheSpeedFloor",
         {HostileServer::send(headWithLength)},
         {HostileServer::send(
              "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9999/10000\r\n"
              "Content-Length: 10000\r\n\r\n"),
          HostileServer::trickle(kBoundedFile, 100)},
         std::nullopt,
         DownloadCode::TooSlow,
         {},
         true},
        {"EndlessBodyStopsAtTheListedSize",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send("HTTP/1.1 206 Partial Content\r\n"
                              "Content-Range: bytes 0-1099511627775/*\r\n\r\n" +
                              endless),
          HostileServer::hold()},
         10000,
         DownloadCode::Complete,
         kBoundedFile},
        {"AnnouncedTebibyteAgainstAListedSizeIsNotAsked",
         {HostileServer::send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n")},
         {HostileServer::send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n" + endless),
          HostileServer::hold()},
         10000,
         DownloadCode::SizeDiffersFromList,
         {}},
        {"WholeAnswerLargerThanTheListedSizeIsNotWritten",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send("HTTP/1.1 200 OK\r\nContent-Length: 1099511627776\r\n\r\n" + endless),
          HostileServer::hold()},
         10000,
         DownloadCode::SizeDiffersFromList,
         {}},
        {"EndlessBodyWithoutAnyTotalIsNotWritten",
         {HostileServer::send(headWithoutLength)},
         {HostileServer::send("HTTP/1.1 206 Partial Content\r\n"
                              "Content-Range: bytes 0-9999/*\r\n\r\n" +
                              endless),
          HostileServer::hold()},
         std::nullopt,
         DownloadCode::NoRangeTotal,
         {}},
        {"ChunkedRangeInstallsTheFilesBytes",
         {HostileServer::send(headWithLength)},
         {HostileServer::send(
             "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9999/10000\r\n"
             "Transfer-Encoding: chunked\r\n\r\n" +
             chunked(kBoundedFile, 4096))},
         std::nullopt,
         DownloadCode::Complete,
         kBoundedFile},
    };
}

class HttpDownloadBoundsTest : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(HttpDownloadBoundsTest, CopyNeverGrowsPastTheFile) {
    const BoundsCase& row = GetParam();
    // Two replies; any further connection is closed with no answer.
    HostileServer server({row.head, row.get});
    ASSERT_TRUE(server.isListening());
    TempFolder local;
    DownloadLimits limits;
    // The chained assignment sets all three bounds to 5000 ms.
    limits.headerBoundMs = limits.silenceBoundMs = limits.connectBoundMs = 5000;
    // 1000 bytes a second over two seconds; a trickle of ten bytes a second
    // stays below it, and no byte is ever five seconds late.
    limits.lowSpeedBytesPerSecond = 1000;
    limits.lowSpeedWindowSeconds = 2;
    RecordingProgress progress;
    HttpDownloader downloader(&progress, limits);

    // Runs on its own thread so the main thread can bound the wait; the lambda refers to locals of
    // this test.
    auto download = std::async(std::launch::async, [&] {
        return downloader.HttpDownload("http://" + server.hostAndPort() + "/Main.exe",
                                       local.file("Main.exe"),
                                       ListedFile{kDateTime, row.listedSize, row.digestListed});
    });
    ASSERT_EQ(download.wait_for(kHangBound), std::future_status::ready);

    EXPECT_EQ(download.get().code(), row.expected);
    const QByteArray written = local.read("Main.exe");
    // A cut trickle must leave a strict prefix: shorter than the file and equal to its start.
    if (row.anyPrefix) {
        EXPECT_LT(written.size(), kBoundedFile.size());
        EXPECT_EQ(written, kBoundedFile.left(written.size()));
    } else {
        EXPECT_EQ(written, row.copyAfter);
    }
    // A file refused for its length is never one to resume.
    if (row.expected == DownloadCode::BodyOverBound) {
        // Both the copy and its validators file at ValidatorsPathFor must be gone.
        EXPECT_FALSE(local.exists("Main.exe"));
        EXPECT_FALSE(QFileInfo::exists(ValidatorsPathFor(local.file("Main.exe"))));
    }
}

// Each instance is named after its row, so row names must stay valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, HttpDownloadBoundsTest, ::testing::ValuesIn(boundsCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
