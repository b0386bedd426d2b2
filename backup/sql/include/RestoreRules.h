#pragma once

#include <QDateTime>
#include <QString>

#include "BackupLog.h"
#include "Outcome.h"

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

// How one restore ended. Declined: the database could not be backed up first
// and the person chose not to restore without that backup; nothing changed,
// and the reason is why that backup failed.
enum class RestoreCode {
    Succeeded,
    Failed,
    Declined,
};
// A failure carries the reason in the server's or the system's words.
using RestoreOutcome = BasicOutcome<RestoreCode>;

// "数据库还原成功。", "数据库还原失败。" or, when declined, "数据库未还原。".
QString RestoreResultText(RestoreCode code);

// The backup set a restore reads, as a person tells two sets of one file
// apart: "第 2 份，2026-12-13 02:30", the position and the set's finish time
// as the server gave it, to the minute; "第 2 份" when the time is not known.
QString RestoreSetText(int position, const QString& serverFinished);

// The result, naming the set restored (setText, empty when it was never
// chosen) and, after a failure or a decline, its reason:
// "数据库还原失败（第 2 份，2026-12-13 02:30）。原因：<reason>".
QString RestoreOutcomeText(const RestoreOutcome& outcome, const QString& setText = {});

// The closing text: the outcome with its set, and after a success where the
// database before it was kept (safetyBackup, empty when none was made).
QString RestoreClosingText(const RestoreOutcome& outcome, const QString& safetyBackup,
                           const QString& setText = {});

// "还原前备份当前数据库失败：<reason>": why the backup before a restore
// failed, in the server's words, the silence or the lost connection.
QString SafetyBackupFailedText(const QString& reason);

// The question when the database could not be backed up before the
// restore: why, and whether to restore all the same.
QString RestoreWithoutSafetyBackupQuestion(const QString& reason);

// The line a restore adds to log/backup.log (BackupLog.h): local date and
// time, database, backup file and outcome (the result with the set restored,
// and the reason after a failure).
BackupLogLine RestoreLogLine(const QDateTime& when, const QString& database,
                             const QString& backupFile, const RestoreOutcome& outcome,
                             const QString& setText = {});
