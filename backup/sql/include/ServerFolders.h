#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "BackupSets.h"

class QSqlDriver;
class StatementCancel;

// The server's own file system and backup history, asked of the server: the
// backup folder and the backup file are paths as the server sees them, so
// only the server can list them. The procedures used are the server's own
// extended procedures; a login without the right to run one is refused, and
// the caller then lets the person type the path.

// One entry of a server folder.
struct ServerFolderEntry {
    QString name;
    bool isFile = false;
};

// One backup of the server's history (msdb), newest first.
struct BackupHistoryEntry {
    QString finishDate;  // as the server gives it
    QString size;        // bytes, as the server gives them
    QString file;        // the backup file as the server saw it then
    int position = 0;    // the set within that file
};

// EXEC master..xp_fixeddrives: the server's drives, one row each.
QString FixedDrivesStatement();
// EXEC master..xp_dirtree N'<folder>', 1, 1: the folder's sub-folders and
// files, one level deep.
QString FolderListStatement(const QString& folder);
// The instance's default backup folder, known to the server from version 15.
QString DefaultBackupPathQuery();
// Before 15: the BackupDirectory value of the instance's registry key.
QString BackupDirectoryRegistryStatement();
// The full backups of the database in msdb's history, newest first.
QString BackupHistoryQuery(const QString& database);
// EXEC master..xp_delete_file 0, N'<file>': the server deletes one of its
// own backup files, and no file that is not one (from version 9).
QString DeleteBackupFileStatement(const QString& file);

// Each question below may take at most timeoutSeconds and throws as RowsOf
// does (ConnectionFailed when the server stays silent for it).

// The drives as folders the server can browse: "C:\", "D:\", ...
QStringList ServerDrives(const QSqlDriver* connection, StatementCancel* cancel,
                         int timeoutSeconds = kListingSeconds);
// The entries of a server folder, folders first, each group by name; empty
// for a folder the server cannot reach.
QList<ServerFolderEntry> ServerFolderEntries(const QSqlDriver* connection, const QString& folder,
                                             StatementCancel* cancel,
                                             int timeoutSeconds = kListingSeconds);
// The server's default backup folder, empty when it says none.
QString ServerDefaultBackupFolder(const QSqlDriver* connection, int majorVersion,
                                  int timeoutSeconds = kListingSeconds);
QList<BackupHistoryEntry> ServerBackupHistory(const QSqlDriver* connection, const QString& database,
                                              int timeoutSeconds = kListingSeconds);
