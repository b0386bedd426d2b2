#pragma once

#include <QByteArrayView>
#include <QChar>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The small rules for text that comes from outside (a server's answer, a URL
// typed into the settings, a command line, a file on disk), written once so
// every reader refuses the same things.

namespace text_rules_detail {
constexpr char32_t codeOf(char c) {
    return static_cast<unsigned char>(c);
}
constexpr char32_t codeOf(QChar c) {
    return c.unicode();
}
}  // namespace text_rules_detail

// The rules take bytes (QByteArrayView) and text (QStringView) alike.

// A decimal count of digits only: no sign, no blank, no hexadecimal, no
// separator. Nothing for an empty text, any other character, or a value above
// maximum (which is never wrapped). maximum must not be negative.
template <typename View>
std::optional<qint64> parseBoundedDecimal(View digits, qint64 maximum) {
    if (digits.isEmpty() || maximum < 0) return std::nullopt;
    qint64 value = 0;
    for (auto c : digits) {
        const char32_t code = text_rules_detail::codeOf(c);
        if (code < '0' || code > '9') return std::nullopt;
        const int digit = static_cast<int>(code - '0');
        // Checked before multiplying, so no value past the maximum is ever formed.
        if (value > maximum / 10 || value * 10 > maximum - digit) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The C0 controls and DEL: what may never go into a request line, a header
// value kept on disk or a file name, since a CR or LF there adds a line.
constexpr bool isControlCharacter(char32_t c) {
    return c < 0x20 || c == 0x7f;
}
// A control or a blank: anything up to and including the space, and DEL.
constexpr bool isBlankOrControl(char32_t c) {
    return c <= 0x20 || c == 0x7f;
}

template <typename View>
bool hasControlCharacter(View text) {
    for (auto c : text)
        if (isControlCharacter(text_rules_detail::codeOf(c))) return true;
    return false;
}

// The text without blanks and controls at either end; an ideographic space or
// any other letter stays.
template <typename View>
View trimmedBlankAndControl(View text) {
    using text_rules_detail::codeOf;
    while (!text.isEmpty() && isBlankOrControl(codeOf(text.front()))) text = text.sliced(1);
    while (!text.isEmpty() && isBlankOrControl(codeOf(text.back()))) text.chop(1);
    return text;
}
