/*
 * Builds and opens FreeTDS ODBC connections to SQL Server and runs SQL text on them. Login values
 * are braced for the connection string. SetSqlServerConnection closes and reconfigures a
 * connection before OpenSqlServerConnection opens it. RunSqlText, RefusalOf and
 * RunSqlTextOrRefusal carry statements and turn server errors into DatabaseRoutineError or its
 * message, with ServerMessage choosing the text a user sees.
 */
#include "FunctionUnit.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "OdbcStatement.h"

DatabaseRoutineError::DatabaseRoutineError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {}

QString OdbcConnectionValue(const QString& value) {
    // Values free of ';', '{' and '}' go in as they are; others are wrapped in braces, so pa;ss
    // becomes {pa;ss}.
    if (!value.contains(';') && !value.contains('{') && !value.contains('}')) return value;
    // Inside braces a "};" would close the value early, so such a value is refused rather than
    // passed on.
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
    // Closing first means the new connection string takes effect at the next open.
    if (connection.isOpen()) connection.close();
    connection.setDatabaseName(FreeTdsConnectionString(password, user, server, catalog));
    // Bounds the login wait to kLoginTimeoutSeconds so that an unreachable server fails the open.
    connection.setConnectOptions(
        QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(kLoginTimeoutSeconds));
}

QString ServerMessage(const QSqlError& error) {
    // The server's own text comes first; only when it is empty does the driver's text stand in,
    // with its whitespace runs collapsed.
    QString text = WithoutDriverTags(error.databaseText());
    if (text.isEmpty()) text = error.driverText().simplified();
    return text;
}

void OpenSqlServerConnection(QSqlDatabase& connection) {
    // An open connection is reused as it is; a failed open throws the server's message.
    if (connection.isOpen()) return;
    if (!connection.open()) throw DatabaseRoutineError(ServerMessage(connection.lastError()));
}

void RunSqlText(const QString& text, SqlTextMode mode, QSqlQuery& query, StatementCancel* cancel,
                const ServerMessageHandler& onMessage, int silenceSeconds) {
    if (query.driver() == nullptr || !query.driver()->isOpen())
        throw DatabaseRoutineError(QStringLiteral("The connection to the server is not open."));
    query.finish();
    if (mode == SqlTextMode::RunToEnd) {
        ExecuteToEnd(query.driver(), text, cancel, onMessage, silenceSeconds);
        return;
    }
    if (cancel && cancel->cancelled()) throw StatementCancelled();
    // Otherwise Qt asks the driver for a scrollable cursor, which FreeTDS opens
    // on the server (sp_cursoropen): a plain batch is what the server expects.
    query.setForwardOnly(true);
    if (!query.exec(text)) {
        const QString reason = QueryFailureReason(query);
        throw DatabaseRoutineError(reason.isEmpty() ? ServerMessage(query.lastError()) : reason);
    }
}

std::optional<QString> RefusalOf(const std::function<void()>& work) {
    try {
        work();
        return std::nullopt;
    } catch (const StatementCancelled&) {
        throw;
    } catch (const ConnectionFailed&) {
        throw;
    } catch (const DatabaseRoutineError& error) {
        return error.message();
    }
}

std::optional<QString> RunSqlTextOrRefusal(const QString& text, QSqlQuery& query,
                                           StatementCancel* cancel, int silenceSeconds) {
    return RefusalOf(
        [&] { RunSqlText(text, SqlTextMode::RunToEnd, query, cancel, {}, silenceSeconds); });
}

double FileSizeMB(const QString& path) {
    // A file this machine cannot see counts as 0 MB; example: 5,242,880 bytes give 5.0.
    if (!QFileInfo::exists(path)) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DatabaseRoutineError(
            QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    return static_cast<double>(file.size()) / 1024 / 1024;
}
