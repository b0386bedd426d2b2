/*
 * Holds three text rules to the same cases on both byte views and Qt strings: bounded decimal
 * parsing, detection of control characters, and trimming at the ends. Every case runs through both
 * overloads, so a byte input and its UTF-16 decoding must give one answer.
 */
#include <gtest/gtest.h>

#include <QString>
#include <limits>
#include <vector>

#include "TextRules.h"

namespace {

// A maximum at the limit of qint64 tests that one digit more is refused without overflowing.
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

struct NumberCase {
    const char* text;
    qint64 maximum;
    // Empty when the text must be refused, otherwise the number it stands for.
    std::optional<qint64> value;
};

// Both kinds of text take the same inputs: the rule is one.
TEST(TextRulesTest, BoundedDecimalTakesDigitsUpToTheMaximumOnly) {
    // Only plain ASCII digits count: a sign, a blank, a hex prefix, a comma or a full-width digit
    // each refuse the whole text, as does an empty one.
    const std::vector<NumberCase> cases = {
        {"0", 10, 0},
        {"10", 10, 10},
        {"007", 10, 7},
        {"11", 10, std::nullopt},
        // A last digit larger than the maximum itself.
        {"7", 5, std::nullopt},
        {"65535", 65535, 65535},
        {"65536", 65535, std::nullopt},
        {"9223372036854775807", kLargest, kLargest},
        {"9223372036854775808", kLargest, std::nullopt},
        {"99999999999999999999", kLargest, std::nullopt},
        {"", 10, std::nullopt},
        {"+5", 10, std::nullopt},
        {"-1", 10, std::nullopt},
        {" 5", 10, std::nullopt},
        {"5 ", 10, std::nullopt},
        {"0x5", 10, std::nullopt},
        {"1,000", 10000, std::nullopt},
        {"\xef\xbc\x95", 10, std::nullopt},  // a full-width five
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseBoundedDecimal(QByteArrayView(c.text), c.maximum), c.value);
        EXPECT_EQ(parseBoundedDecimal(QString::fromUtf8(c.text), c.maximum), c.value);
    }
}

TEST(TextRulesTest, ControlCharactersAreTheC0ControlsAndDelete) {
    for (const char* text : {"a\rb", "a\nb", "\t", "\x01", "end\x7f", "\x1f"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(hasControlCharacter(QByteArrayView(text)));
        EXPECT_TRUE(hasControlCharacter(QString::fromUtf8(text)));
    }
    // A space and the UTF-8 bytes of Chinese text hold no control, so only code units below 0x20
    // and 0x7f count.
    for (const char* text : {"", "plain text", "W/\"etag\"", "\xe4\xb8\xad\xe6\x96\x87", " "}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(hasControlCharacter(QByteArrayView(text)));
        EXPECT_FALSE(hasControlCharacter(QString::fromUtf8(text)));
    }
    // A byte above 0x7f is part of a multi-byte character, never a control.
    EXPECT_FALSE(hasControlCharacter(QByteArrayView("\x80\xff")));
}

TEST(TextRulesTest, TrimmingDropsBlanksAndControlsAtTheEndsOnly) {
    // A tab inside the value stays; trimming stops at the first character that is neither a blank
    // nor a control.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {" \t value \r\n", "value"},
        {"\x7f\x01"
         "a b\x1f",
         "a b"},
        {"inner\tkept", "inner\tkept"},
        {" \r\n ", ""},
        {"", ""},
        // The ideographic space is a letter of the value, not a blank.
        {"\xe3\x80\x80x\xe3\x80\x80", "\xe3\x80\x80x\xe3\x80\x80"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(trimmedBlankAndControl(QByteArrayView(text)), QByteArrayView(expected));
        EXPECT_EQ(trimmedBlankAndControl(QStringView(QString::fromUtf8(text))).toString(),
                  QString::fromUtf8(expected));
    }
}

}  // namespace
