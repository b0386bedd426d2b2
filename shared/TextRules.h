#pragma once

#include <QByteArrayView>
#include <QStringView>
#include <QtGlobal>
#include <optional>

// The small rules for text that comes from outside (a server's answer, a URL
// typed into the settings, a command line, a file on disk), written once so
// every reader refuses the same things.

// A decimal count of digits only: no sign, no blank, no hexadecimal, no
// separator. Nothing for an empty text, any other character, or a value above
// maximum (which is never wrapped). maximum must not be negative.
std::optional<qint64> parseBoundedDecimal(QByteArrayView digits, qint64 maximum);
std::optional<qint64> parseBoundedDecimal(QStringView digits, qint64 maximum);

// The C0 controls and DEL: what may never go into a request line, a header
// value kept on disk or a file name, since a CR or LF there adds a line.
constexpr bool isControlCharacter(char32_t c) {
    return c < 0x20 || c == 0x7f;
}
// A control or a blank: anything up to and including the space, and DEL.
constexpr bool isBlankOrControl(char32_t c) {
    return c <= 0x20 || c == 0x7f;
}
bool hasControlCharacter(QByteArrayView text);
bool hasControlCharacter(QStringView text);

// The text without blanks and controls at either end; an ideographic space or
// any other letter stays.
QByteArrayView trimmedBlankAndControl(QByteArrayView text);
QStringView trimmedBlankAndControl(QStringView text);
