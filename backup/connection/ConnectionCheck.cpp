#include "ConnectionCheck.h"

#include <QSqlDatabase>
#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>

#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "SqlQuoting.h"
#include "ThreadSqlConnection.h"

namespace {

// The driver tags its own failures and the server's messages alike, but
// numbers its own (no route, a time-out, a closed connection) from 20000 up,
// or not at all; a login refusal comes with the server's number (18456, 4060
// and their kin). Qt keeps the number of the last record, which is the one
// that says why.
bool ServerSentIt(const QSqlError& error) {
    bool number = false;
    const int native = error.nativeErrorCode().toInt(&number);
    return number && native > 0 && native < 20000;
}

// The last record's words: the driver puts its "Unable to connect to data
// source" before the server's reason.
QString LastRecordText(const QSqlError& error) {
    const QStringList records = error.databaseText().split(
        QRegularExpression(QStringLiteral("(\\[[^\\]]*\\])+")), Qt::SkipEmptyParts);
    return records.isEmpty() ? ServerMessage(error) : records.last().simplified();
}

// Trying the network takes at most this long, on top of the failed login.
constexpr int kReachProbeMs = 5000;

}  // namespace

QString CollationQuery() {
    return QStringLiteral("SELECT CAST(SERVERPROPERTY('Collation') AS nvarchar(128)) AS Collation");
}

QString DatabaseAccessQuery(const QString& database) {
    return QStringLiteral("SELECT HAS_DBACCESS(%1) AS DatabaseAccess").arg(SqlStringLiteral(database));
}

void SetLoginTimeout(QSqlDatabase& connection, int seconds) {
    QStringList options = connection.connectOptions().split(u';', Qt::SkipEmptyParts);
    options.removeIf([](const QString& option) {
        return option.trimmed().startsWith(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT"));
    });
    options.append(QStringLiteral("SQL_ATTR_LOGIN_TIMEOUT=%1").arg(seconds));
    connection.setConnectOptions(options.join(u';'));
}

std::optional<ConnectionCheck> OpenOrExplain(QSqlDatabase& connection, const QString& server,
                                             int boundSeconds) {
    if (connection.isOpen() || connection.open()) return std::nullopt;
    const QSqlError error = connection.lastError();
    ConnectionCheck check;
    check.server = server;
    check.boundSeconds = boundSeconds;
    const bool serverSentIt = ServerSentIt(error);
    check.reason = serverSentIt ? LastRecordText(error) : ServerMessage(error);
    check.verdict = VerdictOfFailedLogin(
        serverSentIt, serverSentIt ? ServerReach::Listening
                                   : ProbeServer(ParseDataSource(server),
                                                 std::min(kReachProbeMs, boundSeconds * 1000)));
    return check;
}

ConnectionCheck CheckSqlServerLogin(const SqlLoginValues& login, int boundSeconds) {
    ConnectionCheck check;
    check.server = login.server;
    check.database = login.database;
    check.boundSeconds = boundSeconds;
    ThreadSqlConnection connection;
    QSqlDatabase& database = connection.database();
    try {
        SetSqlServerConnection(login.password, login.user, login.server, QStringLiteral("master"),
                               database);
    } catch (const DatabaseRoutineError& error) {
        check.reason = error.message();
        return check;
    }
    SetLoginTimeout(database, boundSeconds);
    if (std::optional<ConnectionCheck> failed = OpenOrExplain(database, login.server, boundSeconds)) {
        failed->database = login.database;
        return *failed;
    }
    try {
        const QSqlDriver* driver = database.driver();
        check.productVersion =
            FirstRowText(driver, ProductVersionQuery(), QStringLiteral("ProductVersion"), boundSeconds);
        check.collation = FirstRowText(driver, CollationQuery(), QStringLiteral("Collation"), boundSeconds);
        const QString access = FirstRowText(driver, DatabaseAccessQuery(login.database),
                                            QStringLiteral("DatabaseAccess"), boundSeconds);
        check.verdict = access.trimmed() == u"1" ? ConnectionVerdict::Connected
                                                 : ConnectionVerdict::DatabaseMissing;
    } catch (const ConnectionFailed&) {
        check.verdict = ConnectionVerdict::QueryNotAnswered;
    } catch (const DatabaseRoutineError& error) {
        check.verdict = ConnectionVerdict::Failed;
        check.reason = error.message();
    }
    return check;
}
