/*
 * Implements the text rules once as templates, so the byte and UTF-16 views refuse exactly the
 * same characters. codeOf is the only place the two character types differ.
 */
#include "TextRules.h"

namespace {

char32_t codeOf(char c) {
    // Through unsigned char, so a byte such as 0xE4 gives 228, its Latin-1 code, and compares like
    // the same QChar.
    return static_cast<unsigned char>(c);
}

char32_t codeOf(QChar c) {
    return c.unicode();
}

template <typename View>
std::optional<qint64> parseDigits(View digits, qint64 maximum) {
    // A negative maximum would make the overflow test below meaningless, so it is refused at once.
    if (digits.isEmpty() || maximum < 0) return std::nullopt;
    qint64 value = 0;
    for (auto c : digits) {
        const char32_t code = codeOf(c);
        if (code < '0' || code > '9') return std::nullopt;
        const int digit = static_cast<int>(code - '0');
        // Checked before multiplying, so no value past the maximum is ever formed.
        if (value > maximum / 10 || value * 10 > maximum - digit) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

template <typename View>
bool anyControl(View text) {
    for (auto c : text)
        if (isControlCharacter(codeOf(c))) return true;
    return false;
}

template <typename View>
View trimmedEnds(View text) {
    while (!text.isEmpty() && isBlankOrControl(codeOf(text.front()))) text = text.sliced(1);
    while (!text.isEmpty() && isBlankOrControl(codeOf(text.back()))) text.chop(1);
    return text;
}

}  // namespace

std::optional<qint64> parseBoundedDecimal(QByteArrayView digits, qint64 maximum) {
    return parseDigits(digits, maximum);
}

std::optional<qint64> parseBoundedDecimal(QStringView digits, qint64 maximum) {
    return parseDigits(digits, maximum);
}

bool hasControlCharacter(QByteArrayView text) {
    return anyControl(text);
}

bool hasControlCharacter(QStringView text) {
    return anyControl(text);
}

QByteArrayView trimmedBlankAndControl(QByteArrayView text) {
    return trimmedEnds(text);
}

QStringView trimmedBlankAndControl(QStringView text) {
    return trimmedEnds(text);
}
