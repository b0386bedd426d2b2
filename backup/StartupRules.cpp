#include "StartupRules.h"

#include <QDir>
#include <QFile>

#include "Gb18030.h"
#include "ProofStatements.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "StoredPassword.h"
#include "UnattendedBackup.h"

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

QString StartStatusFromLog(const QString& programFolder) {
    QFile log(programFolder + QStringLiteral("log/backup.log"));
    if (!log.open(QIODevice::ReadOnly)) return {};
    // The last line is at the end; a log of years is not read whole.
    constexpr qint64 kTail = 64 * 1024;
    if (log.size() > kTail) log.seek(log.size() - kTail);
    const QByteArray tail = log.readAll();
    QList<QByteArray> lines = tail.split('\n');
    while (!lines.isEmpty() && lines.back().trimmed().isEmpty()) lines.removeLast();
    if (lines.isEmpty()) return {};
    QByteArray last = lines.back();
    if (last.endsWith('\r')) last.chop(1);
    return FailedUnattendedBackup(fromGb18030(last)).value_or(QString());
}
