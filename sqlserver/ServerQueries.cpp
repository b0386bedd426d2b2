/*
 * Builds the text of three one-row queries, each naming its single column: server version,
 * collation, and access to a database whose name goes in as a quoted string literal.
 */
#include "ServerQueries.h"

#include "SqlQuoting.h"

QString ProductVersionQuery() {
    return QStringLiteral(
        "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)) AS ProductVersion");
}

QString CollationQuery() {
    return QStringLiteral("SELECT CAST(SERVERPROPERTY('Collation') AS nvarchar(128)) AS Collation");
}

QString DatabaseAccessQuery(const QString& database) {
    return QStringLiteral("SELECT HAS_DBACCESS(%1) AS DatabaseAccess")
        .arg(SqlStringLiteral(database));
}
