#include "ServerBackupRetention.h"

#include <QSqlQuery>

#include "BackupRetention.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ServerFolders.h"
#include "ServerPaths.h"
#include "StartupRules.h"
#include "ThreadSqlConnection.h"

namespace {
QStringList FileNames(const QList<ServerFolderEntry>& entries) {
    QStringList names;
    for (const ServerFolderEntry& entry : entries)
        if (entry.isFile) names << entry.name;
    return names;
}

// The server lists names only: no size and no time. A file of a backup's
// name there is taken as a proven backup (the tool's own failed ones carry
// another name), and one stamped later than now counts as made now, the
// only time the rule can trust.
QList<FolderFile> AsFolderFiles(const QStringList& names, const QDateTime& now) {
    QList<FolderFile> files;
    for (const QString& name : names) files.append({name, now, 1, true});
    return files;
}
}  // namespace

QStringList DeleteServerBackupsBeyondNewest(const SqlServerLogin& login, const QString& backupFile,
                                            int keep) {
    ThreadSqlConnection connection;
    SetSqlServerConnection(login.DBPassword, login.DBUser, login.DBServer,
                           QStringLiteral("master"), connection.database());
    OpenSqlServerConnection(connection.database());
    const QSqlDriver* driver = connection.database().driver();
    const QString folder = FolderPart(backupFile);
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList doomed =
        BackupsBeyondNewest(AsFolderFiles(FileNames(ServerFolderEntries(driver, folder, nullptr)), now),
                            BackupKind::SqlServer, keep, FileNamePart(backupFile), now);
    QSqlQuery query(connection.database());
    for (const QString& name : doomed)
        RunSqlText(DeleteBackupFileStatement(folder + name), SqlTextMode::RunToEnd, query);
    // The procedure says nothing when it leaves a file alone: the folder tells.
    const QStringList left = FileNames(ServerFolderEntries(driver, folder, nullptr));
    QStringList deleted;
    QStringList kept;
    for (const QString& name : doomed) (left.contains(name) ? kept : deleted) << folder + name;
    if (!kept.isEmpty())
        throw DatabaseRoutineError(QStringLiteral("服务器没有删除：") + kept.join(QStringLiteral("，")));
    return deleted;
}
