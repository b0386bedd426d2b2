#include "FunctionUnit.h"

#include <sql.h>
#include <sqlext.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlResult>
#include <QStringList>

DatabaseRoutineError::DatabaseRoutineError(const QString& message)
    : std::runtime_error(message.toStdString()), message_(message) {}

QString OdbcConnectionValue(const QString& value) {
    if (!value.contains(';') && !value.contains('{') && !value.contains('}')) return value;
    if (value.contains(QStringLiteral("};")))
        throw DatabaseRoutineError(
            QStringLiteral("A login value holding \"};\" cannot be passed to the ODBC driver."));
    return '{' + value + '}';
}

QString FreeTdsConnectionString(const QString& password, const QString& user, const QString& server,
                                const QString& catalog) {
    // TDS 7.1 is what SQL Server 2000 speaks, and every later server still
    // accepts it; Debian's FreeTDS would otherwise guess. Texts travel as
    // UTF-8 between the driver and us, so Chinese paths survive.
    return QStringLiteral(
               "DRIVER={FreeTDS};SERVER=%1;UID=%2;PWD=%3;DATABASE=%4;TDS_Version=7.1;"
               "ClientCharset=UTF-8")
        .arg(OdbcConnectionValue(server), OdbcConnectionValue(user), OdbcConnectionValue(password),
             OdbcConnectionValue(catalog));
}

void SetSqlServerConnection(const QString& password, const QString& user, const QString& server,
                            const QString& catalog, QSqlDatabase& connection) {
    if (connection.isOpen()) connection.close();
    connection.setDatabaseName(FreeTdsConnectionString(password, user, server, catalog));
    connection.setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
}

QString ServerMessage(const QSqlError& error) {
    static const QRegularExpression driverTags(
        QStringLiteral("\\[(?:unixODBC|FreeTDS)\\](?:\\[[^\\]]*\\])*"));
    QString text = error.databaseText();
    text.replace(driverTags, QString());
    text = text.simplified();
    if (text.isEmpty()) text = error.driverText().simplified();
    return text;
}

void OpenSqlServerConnection(QSqlDatabase& connection) {
    if (connection.isOpen()) return;
    if (!connection.open()) throw DatabaseRoutineError(ServerMessage(connection.lastError()));
}

namespace {
// The error records of the query's last call, without its informational ones.
// The driver hands a statement's progress messages over as diagnostics too,
// and Qt joins them all into one text; only the errors say what went wrong.
QString StatementErrors(const QSqlQuery& query) {
    const QVariant handle = query.result() ? query.result()->handle() : QVariant();
    if (!handle.isValid() || handle.metaType() != QMetaType::fromType<SQLHANDLE>()) return {};
    SQLHANDLE statement = *static_cast<const SQLHANDLE*>(handle.constData());
    if (statement == nullptr) return {};
    QStringList errors;
    for (SQLSMALLINT record = 1;; ++record) {
        SQLWCHAR state[6] = {};
        SQLINTEGER nativeError = 0;
        SQLWCHAR text[2048] = {};
        SQLSMALLINT length = 0;
        const SQLRETURN r = SQLGetDiagRecW(SQL_HANDLE_STMT, statement, record, state, &nativeError,
                                           text, SQLSMALLINT(std::size(text)), &length);
        if (!SQL_SUCCEEDED(r)) break;
        const QString sqlState = QString::fromUtf16(reinterpret_cast<const char16_t*>(state));
        if (sqlState.startsWith(QStringLiteral("01"))) continue;
        errors << QString::fromUtf16(reinterpret_cast<const char16_t*>(text));
    }
    return errors.join(' ');
}

[[noreturn]] void ThrowStatementError(const QSqlQuery& query) {
    QSqlError error = query.lastError();
    const QString errors = StatementErrors(query);
    if (!errors.isEmpty())
        error = QSqlError(error.driverText(), errors, error.type(), error.nativeErrorCode());
    throw DatabaseRoutineError(ServerMessage(error));
}
}  // namespace

void RunSqlText(const QString& text, int mode, QSqlQuery& query) {
    if (query.driver() == nullptr || !query.driver()->isOpen())
        throw DatabaseRoutineError(QStringLiteral("The connection to the server is not open."));
    query.finish();
    // Otherwise Qt asks the driver for a scrollable cursor, which FreeTDS opens
    // on the server (sp_cursoropen): a BACKUP or RESTORE does not belong in a
    // server cursor, and a plain batch is what the server expects.
    query.setForwardOnly(true);
    if (!query.exec(text)) ThrowStatementError(query);
    if (mode == 0) return;
    // The server sends a long statement's progress as results of their own;
    // the last of them comes only when the work is done, and an error may
    // come in any of them.
    while (query.nextResult()) {
    }
    if (query.lastError().isValid()) ThrowStatementError(query);
}

double FileSizeMB(const QString& path) {
    if (!QFileInfo::exists(path)) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseRoutineError(
            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    return static_cast<double>(file.size()) / 1024 / 1024;
}
