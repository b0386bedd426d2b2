#pragma once

#include <QDateTime>
#include <QString>
#include <memory>
#include <optional>

#include "AccessBackupOutcome.h"
#include "AccessCopy.h"
#include "AccessCopyView.h"
#include "BackupCatalogue.h"

// The catalogue's row for an Access backup as the copy reported it: proven
// with its SHA-256 and size, or failed with the reason (a copy that fails
// its check is removed, so no backup came of it); notes when the data file
// was written while it was copied.
CatalogueEntry AccessBackupEntry(const AccessBackupOutcome& outcome, const QString& backupFile,
                                 const QDateTime& started, BackupRunner runner);

// An Access copy's view that records what the copy made in the catalogue of
// a program folder before passing the closing report on: a backup with its
// proof (its row then handed on with its id), or the data file a restore
// kept as its safety copy. A catalogue that
// cannot be written does not undo the copy: its reason is added to the
// closing detail.
class CataloguedAccessCopyView : public AccessCopyView {
  public:
    // For a backup, target is the backup file; for a restore, safetyCopy is
    // where the replaced data file is kept.
    CataloguedAccessCopyView(std::shared_ptr<AccessCopyView> shown, QString programFolder,
                             BackupRunner runner, AccessCopyKind kind, QString target,
                             QString safetyCopy = {});

    void stepReached(int percent) override { FShown->stepReached(percent); }
    void copyWritten(const QString& pendingCopy) override { FShown->copyWritten(pendingCopy); }
    void backupChecked(const AccessBackupOutcome& outcome) override;
    void copyFinished(bool succeeded, const QString& detail) override;

  private:
    // The row this copy makes, if any; nothing for a restore with no data
    // file to keep, or one that failed and was undone.
    std::optional<CatalogueEntry> Row(const QString& detail) const;

    const std::shared_ptr<AccessCopyView> FShown;
    const QString FProgramFolder;
    const BackupRunner FRunner;
    const AccessCopyKind FKind;
    const QString FTarget;
    const QString FSafetyCopy;
    const QDateTime FStarted;
    std::optional<AccessBackupOutcome> FOutcome;
};
