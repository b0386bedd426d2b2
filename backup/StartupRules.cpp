/*
 * Turns the saved settings into what start-up needs (whether SQL Server loads, its stored login
 * and backup folder, the Access backup folder) and names the Access data file and the query for
 * the SQL Server data file's path.
 */
#include "StartupRules.h"

#include <QDir>

#include "ProofStatements.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "StoredLogin.h"

bool LinkSqlTextLoadsSqlServer(const QString& linkSqlText) {
    return linkSqlText == u"1";
}

bool LinkSqlNumberShowsAccessPage(int linkSqlNumber) {
    return linkSqlNumber == 0;
}

StartupSettings ReadStartupSettings(const SettingsReader& settings) {
    StartupSettings result;
    // Only the exact text "1" loads SQL Server; an unset key reads as empty and does not.
    result.loadSqlServer = LinkSqlTextLoadsSqlServer(settings.readText(kLinkSql, QString()));
    if (result.loadSqlServer) {
        const StoredLogin stored = ReadStoredLogin(settings);
        result.login = stored.login;
        result.storedPassword = stored.storedPassword;
        result.DBCatalog = QStringLiteral("master");
        result.sqlBackupFolder = settings.readText(kSqlBakPath, QString());
    }
    // The same key is read again as a number, with 0 as its default.
    result.showAccessPageFirst = LinkSqlNumberShowsAccessPage(settings.readInteger(kLinkSql, 0));
    if (result.loadSqlServer || result.showAccessPageFirst)
        result.accessBackupFolder = settings.readText(kAccBakPath, QString());
    return result;
}

QString DataFilePathQuery(const QString& databaseName) {
    // Its row holds the data file's path in the column filename.
    return DatabaseRowQuery(databaseName);
}

QString AccessDataFilePath(const QString& programFolder) {
    // A relative program folder is resolved against the current directory, and cleanPath removes
    // any "." or ".." parts.
    return QDir::cleanPath(
        QDir(programFolder).absoluteFilePath(QStringLiteral("database/QV_Lodvik.dat")));
}
