/*
 * Checks the readers of answer header lines. ParseContentLengthValue and ParseContentRangeValue
 * are each given single raw lines, and every table row pairs a line with the value it must give or
 * with none. AnswerHeaders takes an answer's lines one at a time and tells its caller to read on,
 * stop at the end of the block, or stop on a malformed line. The tables fix where a number stops
 * being acceptable, and the direct tests fix which line of a kind wins.
 */
#include <gtest/gtest.h>

#include "AnswerHeaders.h"

namespace {

// One raw header line with its CRLF, and the length it must yield; std::nullopt means the line
// must be refused.
struct LengthCase {
    const char* line;
    std::optional<qint64> value;
};

class ContentLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(ContentLengthTest, ReadsWholeNumbersOnly) {
    EXPECT_EQ(ParseContentLengthValue(GetParam().line), GetParam().value);
}

// 2147483648 checks that values past 32 bits survive, and 9223372036854775807 is the largest
// qint64, so the next row, one more, must be refused rather than wrap. Signs, hex, inner spaces
// and an empty value are all refused.
INSTANTIATE_TEST_SUITE_P(
    Lines, ContentLengthTest,
    ::testing::Values(LengthCase{"Content-Length: 10000\r\n", 10000},
                      LengthCase{"content-length: 0\r\n", 0},
                      LengthCase{"CONTENT-LENGTH:   42 \t\r\n", 42},
                      LengthCase{"Content-Length: 2147483648\r\n", qint64{2147483648}},
                      LengthCase{"Content-Length: 9223372036854775807\r\n",
                                 std::numeric_limits<qint64>::max()},
                      LengthCase{"Content-Length: 9223372036854775808\r\n", std::nullopt},
                      LengthCase{"Content-Length: 99999999999999999999\r\n", std::nullopt},
                      LengthCase{"Content-Length: -1\r\n", std::nullopt},
                      LengthCase{"Content-Length: +1\r\n", std::nullopt},
                      LengthCase{"Content-Length: 1 2\r\n", std::nullopt},
                      LengthCase{"Content-Length: 0x10\r\n", std::nullopt},
                      LengthCase{"Content-Length: \r\n", std::nullopt},
                      // Without the space after the colon the line is no Content-Length line.
                      LengthCase{"Content-Length:10000\r\n", std::nullopt}));

struct RangeCase {
    const char* line;
    bool valid;
    std::optional<qint64> first;
    std::optional<qint64> last;
    std::optional<qint64> total;
};

class ContentRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ContentRangeTest, ReadsTheRangeAndTheTotal) {
    const RangeCase& c = GetParam();
    const std::optional<ContentRange> range = ParseContentRangeValue(c.line);
    ASSERT_EQ(range.has_value(), c.valid);
    if (!range) return;
    EXPECT_EQ(range->first, c.first);
    EXPECT_EQ(range->last, c.last);
    EXPECT_EQ(range->total, c.total);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ContentRangeTest,
    ::testing::Values(RangeCase{"Content-Range: bytes 100-999/1000\r\n", true, 100, 999, 1000},
                      RangeCase{"content-range:bytes 0-0/1\r\n", true, 0, 0, 1},
                      RangeCase{"Content-Range: bytes 5-9/*\r\n", true, 5, 9, std::nullopt},
                      RangeCase{"Content-Range: bytes */1000\r\n", true, std::nullopt, std::nullopt,
                                1000},
                      RangeCase{"Content-Range: bytes 3221225472-3221229567/3221229568\r\n", true,
                                qint64{3221225472}, qint64{3221229567}, qint64{3221229568}},
                      RangeCase{"Content-Range: bytes */*\r\n", false, {}, {}, {}},
                      RangeCase{"Content-Range: bytes 9-5/1000\r\n", false, {}, {}, {}},
                      RangeCase{"Content-Range: bytes 0-1000/1000\r\n", false, {}, {}, {}},
                      RangeCase{"Content-Range: items 0-9/10\r\n", false, {}, {}, {}},
                      RangeCase{"Content-Range: bytes 0-9\r\n", false, {}, {}, {}}));

// The header block of an answer: the lines that count, the last of a kind
// winning, the empty line ending it and an unreadable length ending it too.
TEST(AnswerHeadersTest, KeepsTheLastLineOfEachKindUntilTheEmptyLine) {
    // The status line is passed over; Content-Length 10 replaces 5 and range 0-9 replaces 0-4, so
    // the block ends with length 10 and last byte 9; X-Content-Length is another header and
    // changes nothing.
    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    using Outcome = AnswerHeaders::LineOutcome;
    EXPECT_EQ(answer.take("HTTP/1.1 206 Partial Content\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("Content-Length: 5\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("Content-Range: bytes 0-4/10\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("Content-Length: 10\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("Content-Range: bytes 0-9/10\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("X-Content-Length: 1\r\n"), Outcome::ReadOn);
    EXPECT_EQ(answer.take("\r\n"), Outcome::BlockEnded);
    EXPECT_EQ(answer.contentLength(), 10);
    EXPECT_TRUE(answer.rangeAnswered());
    ASSERT_TRUE(answer.contentRange().has_value());
    EXPECT_EQ(answer.contentRange()->last, 9);
}

TEST(AnswerHeadersTest, ContentRangeCountsOnlyInTheRangedGetAnswer) {
    AnswerHeaders head(AnswerHeaders::Answer::Head);
    EXPECT_EQ(head.take("Content-Range: bytes 0-9/10\r\n"), AnswerHeaders::LineOutcome::ReadOn);
    EXPECT_FALSE(head.rangeAnswered());
}

TEST(AnswerHeadersTest, AnUnreadableRangeStillSaysTheRangeWasAnswered) {
    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    answer.take("Content-Range: bytes 0-9/10\r\n");
    // This later unreadable line replaces the parsed range with none, yet the answered flag stays
    // set from the first line.
    answer.take("CONTENT-RANGE: nonsense\r\n");
    EXPECT_TRUE(answer.rangeAnswered());
    EXPECT_FALSE(answer.contentRange().has_value());
}

TEST(AnswerHeadersTest, AnUnreadableLengthEndsTheBlock) {
    AnswerHeaders answer(AnswerHeaders::Answer::Head);
    EXPECT_EQ(answer.take("Content-Length: ten\r\n"), AnswerHeaders::LineOutcome::Malformed);
}

TEST(AnswerHeadersTest, OnlyABareLineBreakEndsTheBlock) {
    AnswerHeaders answer(AnswerHeaders::Answer::Head);
    // A lone LF and a line holding only a space both read on; only an exact CRLF ends the block.
    EXPECT_EQ(answer.take("\n"), AnswerHeaders::LineOutcome::ReadOn);
    EXPECT_EQ(answer.take(" \r\n"), AnswerHeaders::LineOutcome::ReadOn);
    EXPECT_EQ(answer.take("\r\n"), AnswerHeaders::LineOutcome::BlockEnded);
}

}  // namespace
