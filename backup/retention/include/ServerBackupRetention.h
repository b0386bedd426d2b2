#pragma once

#include <QDateTime>
#include <QString>

#include "KeepNewestBackups.h"

struct SqlServerLogin;

// "Keep only the newest N" for SQL Server backups in a folder this machine
// cannot see: the server lists its folder (xp_dirtree) and deletes the
// backups the catalogue's rule gives up (xp_delete_file, which deletes only
// the server's own backup files); the folder listed again tells whether each
// went. backupFile, the backup this run made, is never deleted.
//
// Every statement may take at most boundSeconds: a server that stops
// answering ends the retention with that reason instead of holding the run.
RetentionReport KeepNewestServerBackups(const BackupCatalogue& catalogue,
                                        const SqlServerLogin& login, const QString& backupFile,
                                        int keep, int boundSeconds, const QDateTime& now);
