#pragma once

#include <QString>

#include "Outcome.h"
#include "SettingsKeys.h"

// Where the window keeps its two backup folders ([DBBak] of MySet.ini), which
// the nightly run reads. A folder is saved as soon as a backup or restore
// uses it, not only when the window closes: a window ended by a kill, a
// logout or Ctrl+C never reaches its close, and the night would then find no
// folder. Every write goes through SettingsFile, under its lock.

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
