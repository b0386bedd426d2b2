#include "StartupRules.h"

#include <QDir>

#include "ProofStatements.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "StoredPassword.h"

bool LinkSqlTextLoadsSqlServer(const QString& linkSqlText) {
    return linkSqlText == u"1";
}

bool LinkSqlNumberShowsAccessPage(int linkSqlNumber) {
    return linkSqlNumber == 0;
}

StartupSettings ReadStartupSettings(const SettingsFile& settings) {
    StartupSettings result;
    result.loadSqlServer = LinkSqlTextLoadsSqlServer(settings.readText(kLinkSql, QString()));
    if (result.loadSqlServer) {
        const Result<QString> password = DecryptStoredPassword(settings.readText(kQvPw, QString()));
        if (password.ok())
            result.login.DBPassword = password.value();
        else
            result.storedPassword = password.outcome();
        result.login.DBServer = settings.readText(kQvSn, QString());
        result.login.DBUser = settings.readText(kQvUn, QString());
        result.login.DBCatalog = QStringLiteral("master");
        result.sqlBackupFolder = settings.readText(kSqlBakPath, QString());
    }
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
    return QDir::cleanPath(
        QDir(programFolder).absoluteFilePath(QStringLiteral("database/QV_Lodvik.dat")));
}
