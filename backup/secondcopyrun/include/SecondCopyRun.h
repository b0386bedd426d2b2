#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <atomic>
#include <optional>

#include "BackupCatalogue.h"
#include "SecondCopySettings.h"
#include "SecondCopyStore.h"

// The second copy of a proven backup, made after the backup by the window and
// by the nightly run alike, and the retention of "--keep" on its target.
// A second copy that fails never undoes the backup: it is recorded as a
// failed second copy, with its reason, beside the proven backup.

// The backup a second copy starts from: the row the catalogue took for the
// proven backup of backupFile, as the run that made it was handed it.
// Without a row there is no second copy, since the copy's own row names
// the backup's and the retention keeps copies by it.
Result<CatalogueEntry> BackupToCopy(const std::optional<CatalogueEntry>& recorded,
                                    const QString& backupFile);

// Copies backup (a proven row of programFolder's catalogue) to the target
// settings name (as the run read them at its start), proves it there against the backup's own
// digest where the catalogue has one, and records the outcome under the backup. Returns the row
// recorded: proven with its location, or failed with its reason in the user's words (a catalogue
// that cannot take the row adds its own).
SecondCopyEntry MakeSecondCopy(const QString& programFolder, const SecondCopySettings& settings,
                               const CatalogueEntry& backup,
                               const SecondCopyProgress& progress = {},
                               const std::atomic_bool* cancel = nullptr);

// What a second copy's end says: "第二份备份已保存并校验：<location>", or
// "第二份备份失败：<reason>（备份本身已保存并校验）".
QString SecondCopyEndText(const SecondCopyEntry& copy);

// "正在复制第二份备份并校验：<percent>%".
QString SecondCopyProgressText(int percent);

struct SecondCopyRetention {
    QStringList deleted;    // locations, oldest first
    QStringList foundGone;  // proven copies no longer on the target, now marked gone
    Outcome outcome;        // done, or the first thing that could not be done
};

// Keeps the keep newest proven second copies on plan's target (the one of
// justMade always among them) and deletes the older proven ones there,
// marking each gone in the catalogue. Only catalogued, proven copies are
// ever deleted; nothing is deleted when the target cannot be listed.
SecondCopyRetention KeepNewestSecondCopies(const BackupCatalogue& catalogue,
                                           const SecondCopyPlan& plan, int keep,
                                           const SecondCopyEntry& justMade, const QDateTime& now);
