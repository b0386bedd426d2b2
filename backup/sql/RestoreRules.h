#pragma once

#include <QDateTime>
#include <QString>

// The rules of one SQL Server restore, apart from any thread or window.

// One row of a backup's file list.
struct BackupFileEntry {
    QString logicalName;
    QString physicalName;
};

// RESTORE FILELISTONLY FROM DISK =N'<file>' WITH FILE = <position>, the file
// quoted for its place.
QString FileListStatement(const QString& backupFile, int position);

// RESTORE DATABASE "<database>" FROM DISK = N'<file>' WITH FILE = <position>,
// Replace, MOVE N'<L1>' TO N'<D><name of P1>', Move N'<L2>' TO N'<D><name of
// P2>', where D is the folder part of the database's current data file: each
// file keeps its own name and lands in that folder. Every name is quoted for
// its place.
QString RestoreStatement(const QString& database, const QString& backupFile, int position,
                         const QString& dataFilePath, const BackupFileEntry& first,
                         const BackupFileEntry& second);

// Result codes the restore worker hands its supervisor.
// kRestoreDeclined: the database could not be backed up first and the
// person chose not to restore without that backup; nothing was changed.
enum RestoreResult : int {
    kRestoreRunning = 0,
    kRestoreFailed = 1,
    kRestoreSucceeded = 2,
    kRestoreDeclined = 3
};

// "数据库还原成功。", "数据库还原失败。" or, when declined, "数据库未还原。".
QString RestoreResultText(int result);

// The result with, after a failure, the reason in the server's or the
// system's words: "数据库还原失败。原因：<reason>".
QString RestoreOutcomeText(int result, const QString& failureReason = {});

// The closing text: the outcome, and after a success where the database
// before it was kept (safetyBackup, empty when none was made).
QString RestoreClosingText(int result, const QString& safetyBackup,
                           const QString& failureReason = {});

// The question when the database could not be backed up before the
// restore: why, and whether to restore all the same.
QString RestoreWithoutSafetyBackupQuestion(const QString& reason);

// One line of log/backup.log (without its line break): local date and time,
// database, backup file and outcome (the result, with the reason after a
// failure), separated by tabs. It never holds a
// password, and a field's control characters (a line break or a tab typed
// into a path) are blanks, so a field can neither start a line of its own nor
// shift the fields after it.
QString RestoreLogLine(const QDateTime& when, const QString& database, const QString& backupFile,
                       int result, const QString& failureReason = {});

// The field with every control character replaced by a blank.
QString WithControlsAsBlanks(const QString& field);

// Appends the line with CR LF, as GB18030 bytes, to log/backup.log under the
// program folder (ending in "/"), but only when that file exists: the tool
// never creates it. A failure to write is ignored; the result is already shown.
void AppendRestoreLog(const QString& programFolder, const QString& line);
