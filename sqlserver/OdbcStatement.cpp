#include "OdbcStatement.h"

#include <sql.h>
#include <sqlext.h>

#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>
#include <algorithm>
#include <optional>
#include <utility>

#include "QueryTimeoutHold.h"
#include "ServerMessages.h"

namespace {

const SQLWCHAR* wide(const QString& text) {
    return reinterpret_cast<const SQLWCHAR*>(text.utf16());
}

QString fromWide(const SQLWCHAR* text, qsizetype length = -1) {
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(text), length);
}

QList<DiagnosticRecord> Records(SQLSMALLINT handleType, SQLHANDLE handle) {
    QList<DiagnosticRecord> records;
    for (SQLSMALLINT number = 1;; ++number) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR text[4096] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(handleType, handle, number, state, &nativeError, text,
                                           SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(r)) break;
        records.append({fromWide(state), int(nativeError), fromWide(text)});
    }
    return records;
}

// silenceSeconds: the bound the statement had, named when it passed.
// unbound: why that bound did not hold as asked (QueryTimeoutHold.h), said
// after the reason; empty when it held.
[[noreturn]] void Fail(const QList<DiagnosticRecord>& records, int silenceSeconds,
                       const QString& unbound = {}) {
    const QString note = unbound.isEmpty() ? QString() : QStringLiteral("（%1）").arg(unbound);
    const QString reason = FailureReason(records);
    for (const DiagnosticRecord& record : records)
        if (IsTimeout(record)) throw ServerSilent(ServerSilentText(silenceSeconds) + note);
    for (const DiagnosticRecord& record : records)
        if (IsConnectionLost(record)) throw ConnectionFailed(reason + note);
    throw DatabaseRoutineError(
        (reason.isEmpty() ? QString::fromUtf16(u"服务器没有说明原因。") : reason) + note);
}

// A statement handle on the connection, freed with this object. Freeing it
// also drops whatever results the server has not sent yet.
class Statement {
  public:
    explicit Statement(const QSqlDriver* connection) {
        if (connection == nullptr || !connection->isOpen())
            throw DatabaseRoutineError(ConnectionNotOpenText());
        const QVariant handle = connection->handle();
        if (handle.metaType() != QMetaType::fromType<SQLHANDLE>())
            throw DatabaseRoutineError(
                QString::fromUtf16(u"这个数据库连接不是经由 ODBC 驱动的连接。"));
        SQLHANDLE dbc = *static_cast<const SQLHANDLE*>(handle.constData());
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc, &FHandle))) {
            FHandle = SQL_NULL_HSTMT;
            Fail(Records(SQL_HANDLE_DBC, dbc), 0);
        }
    }
    ~Statement() { SQLFreeHandle(SQL_HANDLE_STMT, FHandle); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    SQLHSTMT handle() const { return FHandle; }
    int silenceSeconds() const { return FSilenceSeconds; }
    // The records of the last call on the handle; each call replaces them.
    QList<DiagnosticRecord> records() const { return Records(SQL_HANDLE_STMT, FHandle); }

    // When its time-out passes the driver sends a cancel and waits as long
    // again for the server to take it, so it is asked for half the bound.
    // The driver's time-out is the only bound on the server's silence: one
    // the driver refused or changed is read back here and kept, so a failure
    // of the statement says that it ran without the bound asked for.
    void boundSilence(int seconds) {
        if (seconds <= 0) return;
        FSilenceSeconds = seconds;
        const int driverTimeout = std::max(1, seconds / 2);
        const SQLRETURN set =
            SQLSetStmtAttr(FHandle, SQL_ATTR_QUERY_TIMEOUT,
                           reinterpret_cast<SQLPOINTER>(SQLULEN(driverTimeout)), SQL_IS_UINTEGER);
        const QString driverWords = set == SQL_SUCCESS ? QString() : FailureReason(records());
        SQLULEN kept = 0;
        std::optional<unsigned long long> readBack;
        if (SQL_SUCCEEDED(
                SQLGetStmtAttr(FHandle, SQL_ATTR_QUERY_TIMEOUT, &kept, SQL_IS_UINTEGER, nullptr)))
            readBack = kept;
        FUnbound =
            QueryTimeoutNotHeldText(driverTimeout, SQL_SUCCEEDED(set), readBack, driverWords);
    }
    // Why the silence bound does not hold as asked; empty when it does.
    const QString& unbound() const { return FUnbound; }

  private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
    int FSilenceSeconds = 0;
    QString FUnbound;
};

// The text of one column of the current row; a null text for NULL. A long
// text comes in pieces: each call gives the next one.
QString ColumnText(const Statement& statement, SQLUSMALLINT column) {
    QString value;
    for (;;) {
        SQLWCHAR piece[1024] = {};
        SQLLEN length = 0;
        const SQLRETURN r =
            SQLGetData(statement.handle(), column, SQL_C_WCHAR, piece, sizeof(piece), &length);
        if (r == SQL_NO_DATA) break;
        if (length == SQL_NULL_DATA) return {};
        if (!SQL_SUCCEEDED(r))
            Fail(statement.records(), statement.silenceSeconds(), statement.unbound());
        if (value.isNull()) value = QStringLiteral("");
        value += fromWide(piece);
        if (r == SQL_SUCCESS) break;
    }
    return value;
}

// Detaches the statement from its canceller when the run ends, however.
class Attachment {
  public:
    Attachment(StatementCancel* cancel, SQLHSTMT statement) : FCancel(cancel) {
        if (FCancel && !FCancel->attach(statement)) throw StatementCancelled();
    }
    ~Attachment() {
        if (FCancel) FCancel->detach();
    }
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

  private:
    StatementCancel* FCancel;
};

// Hands the informational records of one call over. The driver orders one
// call's records by rank, not by the time they came, and progress within a
// statement only rises: so its progress messages go lowest first.
void HandOver(const QList<DiagnosticRecord>& records, const ServerMessageHandler& onMessage) {
    QList<std::pair<int, QString>> messages;
    for (const DiagnosticRecord& record : records)
        if (record.sqlState.startsWith(QStringLiteral("01")))
            messages.append({record.nativeError, WithoutDriverTags(record.text)});
    const auto percent = [](const std::pair<int, QString>& message) {
        return ProgressPercent(message.first, message.second).value_or(-1);
    };
    std::stable_sort(messages.begin(), messages.end(),
                     [&](const auto& a, const auto& b) { return percent(a) < percent(b); });
    for (const auto& [number, text] : messages) onMessage(number, text);
}

}  // namespace

void StatementCancel::cancel() {
    std::lock_guard lock(FMutex);
    FCancelled.store(true, std::memory_order_release);
    if (FStatement) SQLCancel(FStatement);
}

bool StatementCancel::cancelled() const {
    return FCancelled.load(std::memory_order_acquire);
}

bool StatementCancel::attach(void* statement) {
    std::lock_guard lock(FMutex);
    if (cancelled()) return false;
    FStatement = statement;
    return true;
}

void StatementCancel::detach() {
    std::lock_guard lock(FMutex);
    FStatement = nullptr;
}

StatementCancelled::StatementCancelled() : DatabaseRoutineError(QStringLiteral("操作已取消。")) {}

QString ServerSilentText(int seconds) {
    return QString::fromUtf16(u"服务器 %1 秒没有应答").arg(seconds);
}

QString ConnectionNotOpenText() {
    return QString::fromUtf16(u"与数据库服务器的连接没有打开。");
}

QString MissingColumnText(const QString& column) {
    return QString::fromUtf16(u"服务器的回答中没有“%1”列。").arg(column);
}

void ExecuteToEnd(const QSqlDriver* connection, const QString& text, StatementCancel* cancel,
                  const ServerMessageHandler& onMessage, int silenceSeconds) {
    Statement statement(connection);
    statement.boundSilence(silenceSeconds);
    Attachment attachment(cancel, statement.handle());
    // Every result is read, also after a warning: the server sends a long
    // statement's progress as results of their own, the last of them only
    // when the work is done, and an error may come in any of them.
    // Each call replaces the records of the one before, and the reason can
    // come in an earlier one than the error (a lost connection is first
    // reported as a mere message), so they are all kept.
    QList<DiagnosticRecord> records;
    SQLRETURN r = SQLExecDirectW(statement.handle(), const_cast<SQLWCHAR*>(wide(text)), SQL_NTS);
    while (r != SQL_NO_DATA) {
        if (cancel && cancel->cancelled()) throw StatementCancelled();
        if (r != SQL_SUCCESS) {
            const QList<DiagnosticRecord> latest = statement.records();
            records += latest;
            if (onMessage) HandOver(latest, onMessage);
        }
        if (r == SQL_ERROR || r == SQL_INVALID_HANDLE)
            Fail(records, silenceSeconds, statement.unbound());
        r = SQLMoreResults(statement.handle());
    }
    if (cancel && cancel->cancelled()) throw StatementCancelled();
}

QString QueryRows::value(qsizetype row, const QString& column) const {
    if (row < 0 || row >= rows.size()) return {};
    for (qsizetype i = 0; i < columns.size(); ++i)
        if (columns[i].compare(column, Qt::CaseInsensitive) == 0) return rows[row].value(i);
    return {};
}

bool QueryRows::hasColumn(const QString& column) const {
    return columns.contains(column, Qt::CaseInsensitive);
}

QueryRows RowsOf(const QSqlDriver* connection, const QString& text, StatementCancel* cancel,
                 int timeoutSeconds) {
    Statement statement(connection);
    statement.boundSilence(timeoutSeconds);
    Attachment attachment(cancel, statement.handle());
    QList<DiagnosticRecord> records;
    SQLRETURN r = SQLExecDirectW(statement.handle(), const_cast<SQLWCHAR*>(wide(text)), SQL_NTS);
    // A procedure may send results without columns (row counts, messages)
    // before the one with its rows.
    for (;;) {
        if (cancel && cancel->cancelled()) throw StatementCancelled();
        if (r == SQL_NO_DATA) return {};
        if (r != SQL_SUCCESS) records += statement.records();
        if (!SQL_SUCCEEDED(r)) Fail(records, timeoutSeconds, statement.unbound());
        SQLSMALLINT columnCount = 0;
        SQLNumResultCols(statement.handle(), &columnCount);
        if (columnCount > 0) break;
        r = SQLMoreResults(statement.handle());
    }
    QueryRows result;
    SQLSMALLINT columnCount = 0;
    SQLNumResultCols(statement.handle(), &columnCount);
    for (SQLUSMALLINT i = 1; i <= columnCount; ++i) {
        SQLWCHAR name[256] = {};
        SQLSMALLINT length = 0;
        SQLDescribeColW(statement.handle(), i, name, SQLSMALLINT(std::size(name)), &length, nullptr,
                        nullptr, nullptr, nullptr);
        result.columns << fromWide(name);
    }
    for (;;) {
        if (cancel && cancel->cancelled()) throw StatementCancelled();
        const SQLRETURN fetched = SQLFetch(statement.handle());
        if (fetched == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(fetched))
            Fail(records + statement.records(), timeoutSeconds, statement.unbound());
        QStringList row;
        for (SQLUSMALLINT i = 1; i <= columnCount; ++i) row << ColumnText(statement, i);
        result.rows << row;
    }
    return result;
}

QString FirstRowText(const QSqlDriver* connection, const QString& text, const QString& column,
                     int timeoutSeconds) {
    const QueryRows rows = RowsOf(connection, text, nullptr, timeoutSeconds);
    if (!rows.hasColumn(column)) throw DatabaseRoutineError(MissingColumnText(column));
    const QString value = rows.value(0, column);
    return value.isNull() ? QString() : value;
}

QString QueryFailureReason(const QSqlQuery& query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return {};
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    if (statement == nullptr) return {};
    return FailureReason(Records(SQL_HANDLE_STMT, statement));
}
