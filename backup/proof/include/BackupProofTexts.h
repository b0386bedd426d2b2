#pragma once

#include <QString>

// How a backup's closing text ends once the backup has been read back: the
// same two endings for a SQL Server backup (checked by the server) and an
// Access copy (compared with its source).

// The first text of a backup, before anything is written.
inline QString PreparingBackupText() {
    return QStringLiteral("准备备份");
}

// Shown while the backup just written is read back.
inline QString VerifyingText() {
    return QStringLiteral("正在校验备份文件...");
}

// The closing text of a backup that was written: where, and how its check
// ended (VerifiedEnding() or VerifyFailedEnding()).
inline QString BackupWrittenText(const QString& backupFile, const QString& ending) {
    return QStringLiteral("备份结束，备份文件保存在：") + backupFile + ending;
}

inline QString VerifiedEnding() {
    return QStringLiteral("（已校验）");
}

// reason: what the check found, in the server's or the system's words.
inline QString VerifyFailedEnding(const QString& reason) {
    return QStringLiteral("备份文件校验失败：") + reason;
}

// The closing text of a SQL Server backup the server wrote and then refused
// to read back: a failure from its first word, the file after the reason.
inline QString BackupRefusedText(const QString& backupFile, const QString& reason) {
    return QStringLiteral("备份校验失败：") + reason + QStringLiteral("（备份文件：") + backupFile +
           QStringLiteral("）");
}
