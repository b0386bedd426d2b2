#pragma once

#include <QString>

#include "BackupCatalogue.h"
#include "Outcome.h"

// What a SQL Server backup shows in its window. Called on the worker; an
// implementation hands every call to the window's thread and returns once it
// has been shown there, so the person sees the texts and gauge values in the
// order the calls were made.
class BackupView {
  public:
    virtual ~BackupView() = default;
    // A text for the status pane.
    virtual void showStatus(const QString& text) = 0;
    // A value for the gauge, 0 to 100.
    virtual void showProgress(int value) = 0;
    // The backup's row is in the catalogue, with its id: called before
    // backupEnded, and only when the catalogue took the row. What comes after
    // the backup (its second copy) starts from this row.
    virtual void backupRecorded([[maybe_unused]] const CatalogueEntry& row) {}
    // Last: done when the backup was written, found and proven by the server
    // reading it back; otherwise why not. closingText is the last status
    // text, which also says what else went wrong (a catalogue that could
    // not be written) for a backup that is proven all the same.
    virtual void backupEnded(const Outcome& outcome, const QString& closingText) = 0;
};
