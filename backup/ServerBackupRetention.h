#pragma once

#include <QString>
#include <QStringList>

struct SqlServerLogin;

// "Keep only the newest N" for SQL Server backups in a folder this machine
// cannot see: the server lists its folder (xp_dirtree) and deletes the
// backups beyond the newest keep itself (xp_delete_file, which deletes only
// the server's own backup files), by the naming rule of BackupRetention.h.
// backupFile, the backup this run made, is never deleted.
//
// Returns the deleted files as the server names them, oldest first. Throws
// DatabaseRoutineError with the server's reason when it refuses, or naming
// the files that are still there after it was told to delete them (a server
// before version 9 has no such procedure and says so).
QStringList DeleteServerBackupsBeyondNewest(const SqlServerLogin& login, const QString& backupFile,
                                            int keep);
