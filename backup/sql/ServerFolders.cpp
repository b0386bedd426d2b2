/*
 * Builds the SQL Server statements used to browse the server's drives and folders, find its
 * default backup folder, list a database's full-backup history and delete a backup file. The
 * listing statements are run through RowsOf and turned into plain lists. Every caller-given text
 * (folder, database, file) goes through SqlStringLiteral before it enters a statement. Answers are
 * read from QueryRows by column name, except the drive list, which takes the first column.
 */
#include "ServerFolders.h"

#include <algorithm>

#include "BackupSets.h"
#include "OdbcStatement.h"
#include "SqlQuoting.h"

QString FixedDrivesStatement() {
    return QStringLiteral("EXEC master..xp_fixeddrives");
}

// The trailing arguments ask xp_dirtree for one level and for files as well as folders. The file
// column that ServerFolderEntries reads comes from the second of them.
QString FolderListStatement(const QString& folder) {
    return QStringLiteral("EXEC master..xp_dirtree ") + SqlStringLiteral(folder) +
           QStringLiteral(", 1, 1");
}

QString DefaultBackupPathQuery() {
    return QStringLiteral(
        "SELECT CAST(SERVERPROPERTY('InstanceDefaultBackupPath') AS nvarchar(260)) AS BackupPath");
}

QString BackupDirectoryRegistryStatement() {
    return QStringLiteral(
        "EXEC master..xp_instance_regread N'HKEY_LOCAL_MACHINE', "
        "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'BackupDirectory'");
}

// Only full database backups (type 'D') are listed, newest first. Several sets written to one file
// come back as separate rows, told apart by position.
QString BackupHistoryQuery(const QString& database) {
    return QStringLiteral(
               "SELECT s.backup_finish_date, s.backup_size, m.physical_device_name, s.position "
               "FROM msdb..backupset s JOIN msdb..backupmediafamily m "
               "ON m.media_set_id = s.media_set_id "
               "WHERE s.database_name = ") +
           SqlStringLiteral(database) +
           QStringLiteral(" AND s.type = 'D' ORDER BY s.backup_finish_date DESC");
}

QString DeleteBackupFileStatement(const QString& file) {
    return QStringLiteral("EXEC master..xp_delete_file 0, ") + SqlStringLiteral(file);
}

QStringList ServerDrives(const QSqlDriver* connection, StatementCancel* cancel,
                         int timeoutSeconds) {
    const QueryRows rows = RowsOf(connection, FixedDrivesStatement(), cancel, timeoutSeconds);
    QStringList drives;
    // The first column is the letter, whatever the server calls it.
    for (const QStringList& row : rows.rows)
        if (!row.isEmpty() && row[0].size() == 1 && row[0][0].isLetter())
            drives << row[0].toUpper() + QStringLiteral(":\\");
    return drives;
}

QList<ServerFolderEntry> ServerFolderEntries(const QSqlDriver* connection, const QString& folder,
                                             StatementCancel* cancel, int timeoutSeconds) {
    const QueryRows rows = RowsOf(connection, FolderListStatement(folder), cancel, timeoutSeconds);
    QList<ServerFolderEntry> entries;
    for (qsizetype row = 0; row < rows.rows.size(); ++row) {
        const QString name = rows.value(row, QStringLiteral("subdirectory"));
        // Rows without a name are skipped.
        if (name.isEmpty()) continue;
        // A file value of 1 marks a file. Anything else, including a missing column that reads as
        // 0, counts as a folder.
        entries.append({name, rows.value(row, QStringLiteral("file")).toInt() == 1});
    }
    // Folders come before files, and each group is ordered by name ignoring case, so [b.bak
    // (file), Data, a] becomes a, Data, b.bak. The sort is stable, so names equal but for case
    // keep the server's order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const ServerFolderEntry& a, const ServerFolderEntry& b) {
                         if (a.isFile != b.isFile) return !a.isFile;
                         return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
                     });
    return entries;
}

QString ServerDefaultBackupFolder(const QSqlDriver* connection, int majorVersion,
                                  int timeoutSeconds) {
    // From major version 15 on, the server property is tried first. An empty answer, like any
    // older version, falls through to the registry value.
    if (majorVersion >= 15) {
        const QString path = FirstRowText(connection, DefaultBackupPathQuery(),
                                          QStringLiteral("BackupPath"), timeoutSeconds);
        if (!path.isEmpty()) return path;
    }
    // No StatementCancel is passed here or in ServerBackupHistory, so these reads end only by
    // answer or timeout.
    const QueryRows rows =
        RowsOf(connection, BackupDirectoryRegistryStatement(), nullptr, timeoutSeconds);
    return rows.value(0, QStringLiteral("Data"));
}

QList<BackupHistoryEntry> ServerBackupHistory(const QSqlDriver* connection, const QString& database,
                                              int timeoutSeconds) {
    const QueryRows rows =
        RowsOf(connection, BackupHistoryQuery(database), nullptr, timeoutSeconds);
    QList<BackupHistoryEntry> history;
    // Finish date and size stay as the server's text; only position is converted to a number.
    for (qsizetype row = 0; row < rows.rows.size(); ++row)
        history.append({rows.value(row, QStringLiteral("backup_finish_date")),
                        rows.value(row, QStringLiteral("backup_size")),
                        rows.value(row, QStringLiteral("physical_device_name")),
                        rows.value(row, QStringLiteral("position")).toInt()});
    return history;
}
