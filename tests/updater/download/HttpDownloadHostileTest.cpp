/*
 * Runs a table of misbehaving server scripts through HttpDownloader and checks two things for each
 * row: the outcome code and the bytes left in the local copy. Each row gives the reply to the
 * HEAD, the reply to the GET, and optionally more replies for a download that starts again.
 * HostileServer is built from these replies in that order. Rows with a copyBefore first write that
 * prefix of kFile, with validators naming ETag "v1", a total of 10000 and kDateTime. The download
 * runs on its own thread, waited on for at most kHangBound, so a hang fails the row instead of
 * stalling the suite. A last test reads the resumed GET itself to check that it names the copy's
 * version in If-Range.
 */
#include <gtest/gtest.h>

#include <QFile>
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

// Downloads from a server that misbehaves in one way per case. Each must end
// within its bound and write no byte that is not the file's, in its place.
namespace {

using Reply = HostileServer::Reply;
using Step = HostileServer::Step;

// Ten thousand bytes, matching the total of 10000 that headAnswer and partialAnswer announce;
// every row's expected copy is a prefix of this file or of kChanged.
const QByteArray kFile = patternBytes(10000);
// The same file after a change on the server, of the same size.
const QByteArray kChanged = patternBytes(10000, 9);
// No case may take anywhere near this long; it only keeps a broken build from
// hanging the suite.

QByteArray headAnswer(const QByteArray& extraLines = "Content-Length: 10000\r\nETag: \"v1\"\r\n") {
    // By default the HEAD names the total of 10000 and the version "v1", which match the
    // validators written beside a copy. Passing {} drops both lines, so the answer carries no
    // total and no version.
    return "HTTP/1.1 200 OK\r\nServer: test\r\n" + extraLines + "Connection: close\r\n\r\n";
}

// Builds the head of a 206 answer for kFile's bytes from `from` to its end. For example, from 4000
// gives "bytes 4000-9999/10000" with Content-Length 6000, so the body to send is kFile.mid(4000).
// Lines in extraLines come after this Content-Length, so a row can add a later, overriding
// Content-Length or an over-long filler line.
QByteArray partialAnswer(qint64 from, const QByteArray& extraLines = {},
                         const QByteArray& etag = "\"v1\"") {
    return "HTTP/1.1 206 Partial Content\r\nETag: " + etag + "\r\nContent-Range: bytes " +
           QByteArray::number(from) +
           "-9999/10000\r\nContent-Length: " + QByteArray::number(10000 - from) + "\r\n" +
           extraLines + "\r\n";
}

// Short forms of the HostileServer calls that keep each row of the table on a few lines.
Reply reply(std::initializer_list<Step> steps) {
    return Reply(steps);
}
Step send(const QByteArray& bytes) {
    return HostileServer::send(bytes);
}

// One scripted exchange and what it must leave behind; the test's name is taken from `name`.
struct HostileCase {
    const char* name;
    // The reply to the first connection, which carries the HEAD.
    Reply head;
    // The reply to the second connection, which carries the GET. Some rows expect this reply never
    // to be read, for example when the HEAD already shows the copy whole or the HEAD fails.
    Reply get;
    // A copy an earlier download left of the file's first version, "v1";
    // nothing: no local copy yet.
    std::optional<QByteArray> copyBefore;
    // The code HttpDownload must return for this row.
    DownloadCode expected;
    // What the copy holds afterwards; with anyPrefix, any first bytes of the
    // file (a trickle may be cut anywhere).
    QByteArray copyAfter;
    // Set where the moment of the cut depends on timing, so no single copyAfter could be named.
    bool anyPrefix = false;
    // Connections after the first two, for a download that starts again.
    std::vector<Reply> more = {};
};

// The row's name is all a failure or a test listing needs to show.
void PrintTo(const HostileCase& row, std::ostream* out) {
    *out << row.name;
}

// In rows with "Trickling" in the name, the filler is sent after a header name with no line end,
// so the headers never finish and the row must end as TimedOut. In the OverLong rows the same 3000
// bytes form one whole header line, which must end the download as HeaderTooLong.
std::vector<HostileCase> hostileCases() {
    const QByteArray filler(3000, 'a');
    // In rows that end with hold(), the connection stays open after the extra bytes. Only the
    // announced length or range can end such a body, and the 'X' bytes after it must never reach
    // the copy. In AnswerIgnoringIfRange, the spliced v2 tail is refused, and the two `more`
    // replies let the download start over from byte 0 and complete as kChanged.
    return {
        {"WholeFileAnswerIsTakenFromItsFirstByte", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 200 OK\r\nContent-Length: 10000\r\n\r\n" + kFile)}), std::nullopt,
         DownloadCode::Complete, kFile},
        {"WholeFileAnswerReplacesAResumableCopy", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 200 OK\r\nETag: \"v1\"\r\nContent-Length: 10000\r\n\r\n" + kFile)}),
         kFile.left(4000), DownloadCode::Complete, kFile},
        {"WholeFileAnswerWithoutLengthIsNotTaken",
         reply({send(headAnswer())}),
         reply({send("HTTP/1.1 200 OK\r\n\r\n" + kFile)}),
         std::nullopt,
         DownloadCode::NoLength,
         {}},
        {"ChangedFileIsNotResumed",
         reply({send(headAnswer("Content-Length: 10000\r\nETag: \"v2\"\r\n"))}),
         reply({send(partialAnswer(0, {}, "\"v2\"") + kChanged)}), kFile.left(4000),
         DownloadCode::Complete, kChanged},
        {"ChangedFileSmallerThanTheCopyIsNotResumed",
         reply({send(headAnswer("Content-Length: 3000\r\nETag: \"v2\"\r\n"))}),
         reply({send("HTTP/1.1 206 Partial Content\r\nETag: \"v2\"\r\n"
                     "Content-Range: bytes 0-2999/3000\r\nContent-Length: 3000\r\n\r\n" +
                     kChanged.left(3000))}),
         kFile.left(4000), DownloadCode::Complete, kChanged.left(3000)},
        {"AnswerIgnoringIfRangeIsNotSpliced",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(4000, {}, "\"v2\"") + kChanged.mid(4000))}),
         kFile.left(4000),
         DownloadCode::Complete,
         kChanged,
         false,
         {reply({send(headAnswer("Content-Length: 10000\r\nETag: \"v2\"\r\n"))}),
          reply({send(partialAnswer(0, {}, "\"v2\"") + kChanged)})}},
        {"ErrorAnswerToTheHeadKeepsTheCopy",
         reply({send("HTTP/1.1 503 Busy\r\nContent-Length: 5\r\n\r\n")}),
         reply({send(partialAnswer(0) + kFile)}), kFile.left(4000), DownloadCode::ServerError,
         kFile.left(4000)},
        {"CompleteCopyNeedsNoGet", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n")}), kFile,
         DownloadCode::Complete, kFile},
        {"ErrorAnswerIsNotWritten", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 500 Oops\r\nContent-Length: 5\r\n\r\nOops!")}), kFile.left(100),
         DownloadCode::ServerError, kFile.left(100)},
        {"CloseInTheMiddleOfTheGetHeaders",
         reply({send(headAnswer())}),
         reply({send("HTTP/1.1 206 Partial Content\r\nContent-Ran")}),
         std::nullopt,
         DownloadCode::RangeMismatch,
         {}},
        {"CloseInTheHeadHeadersStillAsksForTheRange",
         reply({send("HTTP/1.1 200 OK\r\nContent-Len")}), reply({send(partialAnswer(0) + kFile)}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"CloseInTheMiddleOfTheBodyKeepsWhatCame", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile.left(6000))}), std::nullopt,
         DownloadCode::BodyCutShort, kFile.left(6000)},
        {"BytesBeyondTheAnnouncedLengthAreNeverWritten", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile + QByteArray(5000, 'X')), HostileServer::hold()}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"BytesBeyondTheAnnouncedLengthWithoutHeadTotal", reply({send(headAnswer({}))}),
         reply({send(partialAnswer(0) + kFile + QByteArray(5000, 'X')), HostileServer::hold()}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"AnnouncedLengthShortOfTheTotalIsNotComplete", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-4999/10000\r\n"
                     "Content-Length: 5000\r\n\r\n" +
                     kFile)}),
         std::nullopt, DownloadCode::BodyCutShort, kFile.left(5000)},
        {"RangeStartingElsewhereIsNotWritten", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile)}), kFile.left(3000), DownloadCode::RangeMismatch,
         kFile.left(3000)},
        {"RangeNotSatisfiableErrorPageIsNotWritten", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */10000\r\n"
                     "Content-Length: 11\r\n\r\nerror page!")}),
         kFile.left(3000), DownloadCode::ServerError, kFile.left(3000)},
        {"CopyLargerThanTheTotalStartsAgain", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile)}), kFile + "tail", DownloadCode::Complete, kFile},
        {"HeadWithoutLengthStartsAPartialCopyAgain", reply({send(headAnswer({}))}),
         reply({send(partialAnswer(0) + kFile)}), kFile.left(2500), DownloadCode::Complete,
         kFile},
        {"GetWithoutLengthTakesItFromTheRangeTotal", reply({send(headAnswer())}),
         reply({send("HTTP/1.1 206 Partial Content\r\nETag: \"v1\"\r\n"
                     "Content-Range: bytes 1000-9999/10000\r\n\r\n" +
                     kFile.mid(1000) + "XXXX"),
                HostileServer::hold()}),
         kFile.left(1000), DownloadCode::Complete, kFile},
        {"GetWithoutLengthOrTotalIsNotWritten",
         reply({send(headAnswer({}))}),
         reply({send("HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9999/*\r\n\r\n" +
                     kFile)}),
         std::nullopt,
         DownloadCode::NoRangeTotal,
         {}},
        {"HeaderNamesInAnyCase", reply({send(headAnswer("CONTENT-LENGTH: 10000\r\n"))}),
         reply({send("HTTP/1.1 206 Partial Content\r\ncontent-range:bytes 0-9999/10000\r\n"
                     "content-length: 10000\r\n\r\n" +
                     kFile)}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"LastContentLengthCounts",
         reply({send(headAnswer("Content-Length: 3\r\nContent-Length: 10000\r\n"))}),
         reply({send(partialAnswer(0, "Content-Length: 2\r\nContent-Length: 10000\r\n") + kFile)}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"SilentServer",
         reply({HostileServer::hold()}),
         reply({send(partialAnswer(0) + kFile)}),
         std::nullopt,
         DownloadCode::TimedOut,
         {}},
        {"SilentAfterTheGetHeaders",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(0)), HostileServer::hold()}),
         std::nullopt,
         DownloadCode::TimedOut,
         {}},
        {"SilentInTheMiddleOfTheBody", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile.left(7000)), HostileServer::hold()}), std::nullopt,
         DownloadCode::TimedOut, kFile.left(7000)},
        {"TricklingHeadAnswer",
         reply({HostileServer::trickle("HTTP/1.1 200 OK\r\nX-Filler: " + filler, 20)}),
         reply({send(partialAnswer(0) + kFile)}),
         std::nullopt,
         DownloadCode::TimedOut,
         {}},
        {"TricklingGetHeaders",
         reply({send(headAnswer())}),
         reply({HostileServer::trickle("HTTP/1.1 206 Partial Content\r\nX-Filler: " + filler, 20)}),
         std::nullopt,
         DownloadCode::TimedOut,
         {}},
        {"BodySilentLongerThanTheBound",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(0)), HostileServer::trickle(kFile, 2500)}),
         std::nullopt,
         DownloadCode::TimedOut,
         {},
         true},
        {"SlowButSteadyBodyCompletes", reply({send(headAnswer())}),
         reply({send(partialAnswer(0) + kFile.left(9990)),
                HostileServer::trickle(kFile.mid(9990), 300)}),
         std::nullopt, DownloadCode::Complete, kFile},
        {"OverLongHeaderLineInTheHeadAnswer",
         reply({send("HTTP/1.1 200 OK\r\nX-Filler: " + filler + "\r\n" + headAnswer())}),
         reply({send(partialAnswer(0) + kFile)}),
         std::nullopt,
         DownloadCode::HeaderTooLong,
         {}},
        {"OverLongHeaderLineInTheGetAnswer",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(0, "X-Filler: " + filler + "\r\n") + kFile)}),
         std::nullopt,
         DownloadCode::HeaderTooLong,
         {}},
        {"ContentLengthNotANumber",
         reply({send(headAnswer("Content-Length: 10k\r\n"))}),
         reply({send(partialAnswer(0) + kFile)}),
         std::nullopt,
         DownloadCode::MalformedAnswer,
         {}},
        {"ContentLengthNegative",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(0, "Content-Length: -1\r\n") + kFile)}),
         std::nullopt,
         DownloadCode::MalformedAnswer,
         {}},
        {"ContentLengthPastSigned64Bits",
         reply({send(headAnswer("Content-Length: 9223372036854775808\r\n"))}),
         reply({send(partialAnswer(0) + kFile)}),
         std::nullopt,
         DownloadCode::MalformedAnswer,
         {}},
        {"AnnouncedLengthPastSigned64Bits",
         reply({send(headAnswer())}),
         reply({send(partialAnswer(0, "Content-Length: 99999999999999999999\r\n") + kFile)}),
         std::nullopt,
         DownloadCode::MalformedAnswer,
         {}},
    };
}

// Parameterised over hostileCases(); PrintTo above keeps failure output to the row's name.
class HttpDownloadHostileTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HttpDownloadHostileTest, EndsInTimeAndWritesOnlyTheFilesBytes) {
    const HostileCase& testCase = GetParam();
    // The HEAD reply comes first and the GET reply second, then any replies for a download that
    // starts again, in the order the row lists them.
    std::vector<Reply> replies{testCase.head, testCase.get};
    replies.insert(replies.end(), testCase.more.begin(), testCase.more.end());
    HostileServer server(replies);
    // If the server could not listen, every row would fail with a connect error that says nothing
    // about the case being tested.
    ASSERT_TRUE(server.isListening());
    TempFolder local;
    const QString copy = local.file("Main.exe");
    // copyBefore holds a value only for rows that resume; rows without one start with no local
    // file.
    if (testCase.copyBefore) {
        local.write("Main.exe", *testCase.copyBefore);
        // These validators tie the copy to version "v1" of 10000 bytes. A HEAD naming "v2" or
        // another total must therefore cause a fresh start, not a resume.
        ASSERT_TRUE(WriteCopyValidators(copy, {"\"v1\"", {}, 10000, kDateTime}).ok());
    }

    RecordingProgress progress;
    HttpDownloader downloader(&progress, kShortLimits);
    // Runs on a separate thread so the wait below can bound it; the lambda captures the server and
    // copy by reference, and these outlive the wait.
    auto download = std::async(std::launch::async, [&] {
        return downloader.HttpDownload("http://" + server.hostAndPort() + "/Main.exe", copy,
                                       kDateTime);
    });
    // kHangBound only catches a download that never returns; the row's own short limits should end
    // it much sooner.
    ASSERT_EQ(download.wait_for(kHangBound), std::future_status::ready);

    EXPECT_EQ(download.get().code(), testCase.expected);
    const QByteArray written = readFileBytes(copy);
    // For example, if a trickled body is cut after 37 bytes, the copy must equal kFile.left(37).
    if (testCase.anyPrefix)
        EXPECT_EQ(written, kFile.left(written.size()));
    else
        EXPECT_EQ(written, testCase.copyAfter);
}

// The test names come from the row names, so every row name must be unique and usable as a test
// name.
INSTANTIATE_TEST_SUITE_P(Cases, HttpDownloadHostileTest, ::testing::ValuesIn(hostileCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// A copy of a known version is continued only on condition: the request names
// the version in If-Range, so a server that honours it sends the whole file
// when the version changed.
TEST(HttpDownloadIfRangeTest, ResumeNamesTheCopysVersion) {
    // The HEAD reports version "v1" of 10000 bytes, and the GET reply sends the rest of the file
    // from byte 4000.
    HostileServer server(
        {reply({send(headAnswer())}), reply({send(partialAnswer(4000) + kFile.mid(4000))})});
    ASSERT_TRUE(server.isListening());
    TempFolder local;
    const QString copy = local.file("Main.exe");
    // A 4000-byte copy with "v1" validators, so the download should ask for bytes from 4000 on and
    // name "v1".
    local.write("Main.exe", kFile.left(4000));
    ASSERT_TRUE(WriteCopyValidators(copy, {"\"v1\"", {}, 10000, kDateTime}).ok());
    // No progress sink is given; the expected success shows a download completes without one.
    HttpDownloader downloader(nullptr, kShortLimits);

    // Called directly on the test thread, so unlike the table above there is no hang bound here.
    EXPECT_TRUE(
        downloader.HttpDownload("http://" + server.hostAndPort() + "/Main.exe", copy, kDateTime)
            .ok());

    EXPECT_EQ(readFileBytes(copy), kFile);
    const std::vector<QByteArray> requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The If-Range line must come right after the RANGE line and carry the ETag exactly as stored,
    // quotes included.
    EXPECT_TRUE(requests[1].contains("RANGE: bytes=4000-\r\nIf-Range: \"v1\"\r\n"))
        << requests[1].toStdString();
}

}  // namespace
