#pragma once

#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

#include "BackupView.h"
#include "RestoreView.h"

class QLabel;
class QProgressBar;

// The window's side of the SQL Server workers: each call makes its change on
// the window's thread and returns only once it is made
// (RunOnWindowThreadAndWait), so a worker goes on only after the person can
// see where it is. The window may
// close while a worker runs: the pane and the gauge are watched, changes to
// ones that have gone are dropped and the question is then answered no.
class SqlWorkWindowView : public BackupView, public RestoreView {
  public:
    // Runs on the window's thread; empty answers no.
    using Question = std::function<bool(const QString& question)>;

    // gauge may be null for a restore, which has none.
    SqlWorkWindowView(QLabel* statusPane, QProgressBar* gauge, Question askRestoreAnyway = {});

    void showStatus(const QString& text) override;
    void showProgress(int value) override;
    // Runs on the window's thread after a proven backup, once the pane shows
    // its closing text, with the backup's catalogue row when it has one.
    using AfterProof = std::function<void(const std::optional<CatalogueEntry>& row)>;
    void whenProven(AfterProof next) { FWhenProven = std::move(next); }

    // On the worker's thread, before backupEnded.
    void backupRecorded(const CatalogueEntry& row) override { FRecorded = row; }
    // The pane has shown the closing text, which says it all; a proven
    // backup goes on to what whenProven named.
    void backupEnded(const Outcome& outcome, const QString&) override;
    bool askRestoreAnyway(const QString& question) override;

  private:
    QPointer<QLabel> FStatusPane;
    QPointer<QProgressBar> FGauge;
    Question FAskRestoreAnyway;
    AfterProof FWhenProven;
    std::optional<CatalogueEntry> FRecorded;
};
