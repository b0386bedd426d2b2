#pragma once

#include <QString>

// Where a backup that failed its check goes, so that no rule of this tool
// takes it for a backup: "QV_Lodvik(2612130215)校验失败.bak" beside
// "QV_Lodvik(2612130215).bak".
QString FailedBackupPath(const QString& backupFile);

// Renames a backup file that failed its check to FailedBackupPath. Returns
// what happened, in the user's words, for the closing text and the log: the
// new name, or why the file could not be renamed (when this machine cannot
// see it, the server's file is left where it is and named).
QString SetAsideFailedBackup(const QString& backupFile);
