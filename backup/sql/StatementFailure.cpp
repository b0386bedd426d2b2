/*
 * Turns the ODBC diagnostic records of a failed statement into one reason for the person. A lost
 * connection wins outright with a fixed text. Real errors, meaning any state outside class 01, are
 * joined together. Informational messages are used only when there is no error, and progress
 * reports are dropped from them. Driver tags are stripped from every text before it is examined or
 * shown.
 */
#include "StatementFailure.h"

#include <QRegularExpression>
#include <QStringList>

namespace {
constexpr int kProgressMessage = 3211;

bool IsInformational(const DiagnosticRecord& record) {
    return record.sqlState.startsWith(QStringLiteral("01"));
}

QString JoinTexts(const QList<DiagnosticRecord>& records) {
    QStringList texts;
    for (const DiagnosticRecord& record : records) {
        const QString text = WithoutDriverTags(record.text);
        if (!text.isEmpty()) texts << text;
    }
    return texts.join(' ');
}
}  // namespace

QString ConnectionLostText() {
    return QStringLiteral("与数据库服务器的连接已断开，请检查网络是否连通或与系统管理员联系！");
}

QString WithoutDriverTags(const QString& text) {
    // Removes a [unixODBC] or [FreeTDS] tag together with the bracketed tags right after it, so
    // "[FreeTDS][SQL Server]Login failed" gives "Login failed". simplified() then collapses the
    // whitespace that is left.
    static const QRegularExpression driverTags(
        QStringLiteral("\\[(?:unixODBC|FreeTDS)\\](?:\\[[^\\]]*\\])*"));
    QString result = text;
    result.replace(driverTags, QString());
    return result.simplified();
}

bool IsProgressMessage(const DiagnosticRecord& record) {
    if (record.nativeError == kProgressMessage) return true;
    static const QRegularExpression number(QStringLiteral("\\d+"));
    static const QRegularExpression percentNumber(
        QStringLiteral("(?:^|\\D)(\\d{1,3})\\s*percent\\b|百分之\\s*(\\d{1,3})(?:\\D|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QString text = WithoutDriverTags(record.text);
    // Failing the message number, the text must hold exactly one number, and that number must be a
    // percent of at most 100. "10 percent processed." qualifies; "10 percent of 2 files" holds two
    // numbers and does not.
    int numbers = 0;
    for (auto it = number.globalMatch(text); it.hasNext(); it.next()) ++numbers;
    if (numbers != 1) return false;
    const QRegularExpressionMatch match = percentNumber.match(text);
    if (!match.hasMatch()) return false;
    const int value = (match.captured(1).isEmpty() ? match.captured(2) : match.captured(1)).toInt();
    return value <= 100;
}

bool IsConnectionLost(const DiagnosticRecord& record) {
    // FreeTDS reports its own read and write failures with numbers of its own
    // and, for an end of the stream, as a mere message (class 01).
    static constexpr int kReadFailed = 20004, kWriteFailed = 20006, kUnexpectedEof = 20017;
    return record.sqlState == QStringLiteral("08S01") || record.nativeError == kReadFailed ||
           record.nativeError == kWriteFailed || record.nativeError == kUnexpectedEof;
}

bool IsTimeout(const DiagnosticRecord& record) {
    // S1T00 is the same state in the older numbering FreeTDS still answers with.
    return record.sqlState == QStringLiteral("HYT00") ||
           record.sqlState == QStringLiteral("HYT01") || record.sqlState == QStringLiteral("S1T00");
}

QString FailureReason(const QList<DiagnosticRecord>& records) {
    QList<DiagnosticRecord> errors;
    QList<DiagnosticRecord> messages;
    for (const DiagnosticRecord& record : records) {
        // A lost connection ends the scan at once, even when other errors came before it.
        if (IsConnectionLost(record)) return ConnectionLostText();
        if (!IsInformational(record))
            errors << record;
        else if (!IsProgressMessage(record))
            messages << record;
    }
    // When the only messages were progress reports, both lists are empty and the reason is an
    // empty string.
    return JoinTexts(errors.isEmpty() ? messages : errors);
}
