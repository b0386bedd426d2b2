#pragma once

#include <QDateTime>
#include <QString>

// The rules of one SQL Server restore, apart from any thread or window.

// One row of a backup's file list.
struct BackupFileEntry {
    QString logicalName;
    QString physicalName;
};

// RESTORE FILELISTONLY FROM DISK ='<file>', the file quoted for its place.
QString FileListStatement(const QString& backupFile);

// RESTORE DATABASE "<database>" FROM DISK = '<file>' WITH  Replace, MOVE '<L1>'
// TO '<D><name of P1>', Move '<L2>' TO '<D><name of P2>', where D is the folder
// part of the database's current data file: each file keeps its own name and
// lands in that folder. Every name is quoted for its place.
QString RestoreStatement(const QString& database, const QString& backupFile,
                         const QString& dataFilePath, const BackupFileEntry& first,
                         const BackupFileEntry& second);

// Result codes the restore worker hands its supervisor.
enum RestoreResult : int { kRestoreRunning = 0, kRestoreFailed = 1, kRestoreSucceeded = 2 };

// "数据库还原成功。" or "数据库还原失败。".
QString RestoreResultText(int result);

// One line of log/backup.log (without its line break): local date and time,
// database, backup file and result, separated by tabs. It never holds a
// password, and a field's control characters (a line break or a tab typed
// into a path) are blanks, so a field can neither start a line of its own nor
// shift the fields after it.
QString RestoreLogLine(const QDateTime& when, const QString& database, const QString& backupFile,
                       int result);

// The field with every control character replaced by a blank.
QString WithControlsAsBlanks(const QString& field);

// Appends the line with CR LF, as GB18030 bytes, to log/backup.log under the
// program folder (ending in "/"), but only when that file exists: the tool
// never creates it. A failure to write is ignored; the result is already shown.
void AppendRestoreLog(const QString& programFolder, const QString& line);
