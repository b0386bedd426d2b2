#pragma once

#include <QString>

#include "Outcome.h"
#include "SettingsKeys.h"

// Where the window keeps its two backup folders ([DBBak] of MySet.ini), which
// the nightly run reads. A folder is saved as soon as a backup or restore
// uses it, not only when the window closes: a window ended by a kill, a
// logout or Ctrl+C never reaches its close, and the night would then find no
// folder. Every write goes through SettingsFile, under its lock.

// What the SQL Server page says of an empty "备份路径：", and the nightly
// backup of an empty SQLBakPath: "数据库备份路径不能为空！".
inline QString SqlBackupPathEmptyText() {
    return QStringLiteral("数据库备份路径不能为空！");
}

// What the Access page says of an empty folder or file field, and the nightly
// backup of an empty ACCBakPath: "备份到路径不能为空！".
inline QString AccessPathEmptyText() {
    return QStringLiteral("备份到路径不能为空！");
}

// What the window says when MySet.ini cannot be written: which file, that the
// folders were not kept, and the likely cause.
QString SettingsNotSavedText(const QString& settingsPath);

// Saves both folders as the close does, an empty one too; on failure the
// reason is SettingsNotSavedText.
Outcome SaveBackupFolders(const QString& programFolder, const QString& sqlFolder,
                          const QString& accessFolder);

// Saves the folder of the page a backup or restore starts on; a page whose
// folder is empty leaves the key as it is, since nothing was used. key is
// kSqlBakPath or kAccBakPath.
Outcome SaveFolderInUse(const QString& programFolder, const SettingsKey& key,
                        const QString& folder);
