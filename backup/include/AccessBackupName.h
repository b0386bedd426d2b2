#pragma once

#include <QDateTime>
#include <QString>

// The Access backup file: "<folder>/QV_Lodvik(yymmddhhmmss).dat", stamped to
// the second in local time.
//
// The folder text is used as typed, not trimmed: a folder that already ends in
// "/" (the root "/" for one) gets a second "/" before the name, as the original
// did with "C:\". The file system reads "//" as "/", so the copy lands where
// the user meant.
QString AccessBackupFileName(const QString& folder, const QDateTime& now);

// Where a restore keeps the data file it replaces: beside it, as
// "QV_Lodvik(还原前yymmddhhmmss).dat". The name does not match the backup
// pattern, so keeping only the newest backups never removes it.
QString AccessSafetyCopyName(const QString& dataFile, const QDateTime& now);

// What the Access page says of an empty folder or file field, and the nightly
// backup of an empty ACCBakPath: "备份到路径不能为空！".
inline QString AccessPathEmptyText() {
    return QStringLiteral("备份到路径不能为空！");
}
