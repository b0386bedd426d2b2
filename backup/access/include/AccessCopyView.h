#pragma once

#include <QString>

#include "AccessBackupOutcome.h"
#include "BackupCatalogue.h"

// What an Access copy shows in its window. Called on the copying thread; an
// implementation hands every call to the window's thread without waiting, in
// the order the calls were made.
class AccessCopyView {
  public:
    virtual ~AccessCopyView() = default;
    // 10, 20, ... 100 as the share of bytes copied passes each; each once,
    // even when a backup copies the file a second time because it was
    // written meanwhile.
    virtual void stepReached(int percent) = 0;
    // A backup copy is on disk and about to be checked: called before the
    // check starts, with a path that opens the copy (it gets its name only
    // once proven).
    virtual void copyWritten(const QString& pendingCopy) = 0;
    // A backup's check is done, proven or not: called just before
    // copyFinished with what the copy came to (its digest and size once
    // proven), for a record of the backups made.
    virtual void backupChecked([[maybe_unused]] const AccessBackupOutcome& outcome) {}
    // A backup's row is in the catalogue, with its id: called before
    // copyFinished, and only when the catalogue took the row. What comes
    // after the backup (its second copy) starts from this row.
    virtual void backupRecorded([[maybe_unused]] const CatalogueEntry& row) {}
    // Last. On success, detail is what the closing text adds: a backup's
    // VerifiedEnding(), or where a restore kept the old data file (empty when
    // there was none). On failure it says why; a backup whose copy differs
    // from what was read from its source fails with VerifyFailedEnding(reason).
    virtual void copyFinished(bool succeeded, const QString& detail) = 0;
};
