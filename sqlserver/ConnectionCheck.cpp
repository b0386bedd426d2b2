/*
 * Checks a SQL Server login, then reads what the settings box reports: the server's version, its
 * collation, and whether the login may use the given database. The connection is opened against
 * master, so a database that is absent or barred shows as DatabaseMissing rather than as a failed
 * login.
 */
#include "ConnectionCheck.h"

#include <QSqlDatabase>

#include "OdbcStatement.h"
#include "ServerQueries.h"
#include "SqlServerConnection.h"
#include "ThreadSqlConnection.h"

ConnectionCheckResult CheckSqlServerLogin(const SqlServerLogin& login, const QString& database,
                                    int boundSeconds) {
    ThreadSqlConnection connection;
    ConnectionCheckResult check =
        OpenSqlServer(connection.database(), login, QStringLiteral("master"), boundSeconds, true);
    check.database = database;
    if (check.verdict != ConnectionVerdict::Connected) return check;
    try {
        const QSqlDriver* driver = connection.database().driver();
        check.productVersion = FirstRowText(driver, ProductVersionQuery(),
                                            QStringLiteral("ProductVersion"), boundSeconds);
        check.collation =
            FirstRowText(driver, CollationQuery(), QStringLiteral("Collation"), boundSeconds);
        const QString access = FirstRowText(driver, DatabaseAccessQuery(database),
                                            QStringLiteral("DatabaseAccess"), boundSeconds);
        // Any answer but "1", an empty one included, counts as no access.
        if (access.trimmed() != u"1") check.verdict = ConnectionVerdict::DatabaseMissing;
    } catch (const ConnectionFailed&) {
        // Recording the bound lets the text say how many seconds went unanswered.
        check.verdict = ConnectionVerdict::QueryNotAnswered;
        check.boundSeconds = boundSeconds;
    } catch (const DatabaseRoutineError& error) {
        check.verdict = ConnectionVerdict::Failed;
        check.reason = error.message();
    }
    return check;
}
