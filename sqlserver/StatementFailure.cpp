/*
 * Sorts ODBC diagnostic records and turns them into one text to show. FailureReason walks the
 * records in order. A lost-connection record ends the walk with the fixed Chinese text. Otherwise
 * error records win over informational ones, and server progress messages are dropped. Each text
 * loses the driver's bracketed tags before joining.
 */
#include "StatementFailure.h"

#include <QRegularExpression>
#include <QStringList>

#include "ServerMessages.h"

namespace {
// SQLSTATE class 01 marks a warning or informational message, not an error.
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
    // Removes a [unixODBC] or [FreeTDS] tag and every bracketed tag right after it, so
    // "[FreeTDS][SQL Server]Login failed" gives "Login failed".
    static const QRegularExpression driverTags(
        QStringLiteral("\\[(?:unixODBC|FreeTDS)\\](?:\\[[^\\]]*\\])*"));
    QString result = text;
    result.replace(driverTags, QString());
    return result.simplified();
}

bool IsProgressMessage(const DiagnosticRecord& record) {
    return IsServerProgress(record.nativeError, WithoutDriverTags(record.text));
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
        // Checked first, so one lost-connection record anywhere replaces every other text.
        if (IsConnectionLost(record)) return ConnectionLostText();
        if (!IsInformational(record))
            errors << record;
        else if (!IsProgressMessage(record))
            messages << record;
    }
    // Informational messages are shown only when no record is an error.
    return JoinTexts(errors.isEmpty() ? messages : errors);
}
