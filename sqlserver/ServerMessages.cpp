/*
 * Reads the text of server messages and version strings: the percent a progress message names,
 * whether a message reads as progress at all, and the major number of a version. Each expression
 * is static, so it is compiled once and shared by later calls.
 */
#include "ServerMessages.h"

#include <QRegularExpression>

std::optional<int> ProgressPercent(int messageNumber, const QString& text) {
    if (messageNumber != kPercentProcessedMessage) return std::nullopt;
    // ASCII digits only: the server writes its numbers so in every language.
    static const QRegularExpression firstNumber(QStringLiteral("[0-9]+"));
    const QRegularExpressionMatch match = firstNumber.match(text);
    // More than three digits cannot be a percent, so "1000" gives nothing rather than 100; 101
    // passes here and is dropped below.
    if (!match.hasMatch() || match.capturedLength() > 3) return std::nullopt;
    const int percent = match.captured().toInt();
    if (percent > 100) return std::nullopt;
    return percent;
}

bool IsServerProgress(int messageNumber, const QString& text) {
    if (messageNumber == kPercentProcessedMessage) return true;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    static const QRegularExpression percentNumber(
        QStringLiteral("(?:^|\\D)(\\d{1,3})\\s*percent\\b|百分之\\s*(\\d{1,3})(?:\\D|$)"),
        QRegularExpression::CaseInsensitiveOption);
    int numbers = 0;
    for (auto it = number.globalMatch(text); it.hasNext(); it.next()) ++numbers;
    // A text with two numbers, such as "5 of 20 percent", is not taken as progress even though one
    // of them reads as a percent.
    if (numbers != 1) return false;
    const QRegularExpressionMatch match = percentNumber.match(text);
    if (!match.hasMatch()) return false;
    // Only one alternative captures, so the empty group picks the other; "百分之 40" gives 40 from
    // group 2.
    const int value = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
    return value <= 100;
}

int ServerMajorVersion(const QString& productVersion) {
    // "15.0.2000" and "16" give 15 and 16; "abc" or "1234.5" gives 0.
    static const QRegularExpression major(QStringLiteral("^\\s*([0-9]{1,3})(?:\\.|\\s*$)"));
    const QRegularExpressionMatch match = major.match(productVersion);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}
