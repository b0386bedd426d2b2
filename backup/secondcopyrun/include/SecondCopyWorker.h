#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <memory>

#include "BackupCatalogue.h"
#include "SecondCopySettings.h"

// What the window shows of a second copy. Called on the worker's thread; the
// window hands each call to its own thread.
class SecondCopyView {
  public:
    virtual ~SecondCopyView() = default;
    // 0 to 100: the bytes sent, then the bytes read back.
    virtual void progressed(int percent) = 0;
    // Last: the row recorded, proven or failed with its reason.
    virtual void ended(const SecondCopyEntry& copy) = 0;
};

// Makes the second copy of a backup the window has just proven, off the
// window's thread (SecondCopyRun.h). Frees itself when done.
class SecondCopyWorker : public QThread {
    Q_OBJECT
  public:
    // backup: the proven backup's row (BackupToCopy), or why there is none,
    // which the view is then told as the copy's failure.
    // settings: the second copy's, as read when the copy was asked for.
    SecondCopyWorker(QString programFolder, SecondCopySettings settings,
                     Result<CatalogueEntry> backup, std::shared_ptr<SecondCopyView> view);

    // Stops the copy at its next chunk; it ends failed and leaves nothing
    // partial under the backup's name.
    void cancel() { FCancel = true; }

  protected:
    void run() override;

  private:
    const QString FProgramFolder;
    const SecondCopySettings FSettings;
    const Result<CatalogueEntry> FBackup;
    const std::shared_ptr<SecondCopyView> FView;
    std::atomic_bool FCancel{false};
};
