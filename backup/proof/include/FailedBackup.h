#pragma once

#include <QString>

#include "BackupNames.h"

// Renames a backup file that failed its check to FailedBackupPath
// (BackupNames.h), out of the backup names. Returns what happened, in the
// user's words, for the closing text and the log: the new name, or why the
// file could not be renamed (when this machine cannot see it, the server's
// file is left where it is and named).
QString SetAsideFailedBackup(const QString& backupFile);
