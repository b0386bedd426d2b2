#pragma once

#include <QString>

// How a backup's closing text ends once the backup has been read back: the
// same two endings for a SQL Server backup (checked by the server) and an
// Access copy (compared with its source).

inline QString VerifiedEnding() {
    return QStringLiteral("（已校验）");
}

// reason: what the check found, in the server's or the system's words.
inline QString VerifyFailedEnding(const QString& reason) {
    return QStringLiteral("备份文件校验失败：") + reason;
}
