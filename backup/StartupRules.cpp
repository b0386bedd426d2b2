#include "StartupRules.h"

#include <QDir>

#include "SettingsFile.h"
#include "SqlQuoting.h"
#include "StoredPassword.h"

namespace {
const QString kLinkFlag = QStringLiteral("LINKFLAG");
const QString kLinkSql = QStringLiteral("LinkSql");
const QString kDbSet = QStringLiteral("QV_DBSET");
const QString kDbBak = QStringLiteral("DBBak");
}  // namespace

bool LinkSqlTextLoadsSqlServer(const QString& linkSqlText) {
    return linkSqlText == u"1";
}

bool LinkSqlNumberShowsAccessPage(int linkSqlNumber) {
    return linkSqlNumber == 0;
}

StartupSettings ReadStartupSettings(const SettingsFile& settings) {
    StartupSettings result;
    result.loadSqlServer =
        LinkSqlTextLoadsSqlServer(settings.readText(kLinkFlag, kLinkSql, QString()));
    if (result.loadSqlServer) {
        result.login.DBPassword =
            DecryptStoredPassword(settings.readText(kDbSet, QStringLiteral("QV_PW"), QString()));
        result.login.DBServer = settings.readText(kDbSet, QStringLiteral("QV_SN"), QString());
        result.login.DBUser = settings.readText(kDbSet, QStringLiteral("QV_UN"), QString());
        result.login.DBCatalog = QStringLiteral("master");
        result.sqlBackupFolder = settings.readText(kDbBak, QStringLiteral("SQLBakPath"), QString());
    }
    result.showAccessPageFirst =
        LinkSqlNumberShowsAccessPage(settings.readInteger(kLinkFlag, kLinkSql, 0));
    if (result.loadSqlServer || result.showAccessPageFirst)
        result.accessBackupFolder =
            settings.readText(kDbBak, QStringLiteral("ACCBakPath"), QString());
    return result;
}

QString DataFilePathQuery(const QString& databaseName) {
    return QStringLiteral("select * from sysdatabases where name=") +
           SqlStringLiteral(databaseName);
}

QString AccessDataFilePath(const QString& programFolder) {
    return QDir::cleanPath(
        QDir(programFolder).absoluteFilePath(QStringLiteral("database/QV_Lodvik.dat")));
}
