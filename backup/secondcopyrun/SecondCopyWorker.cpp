/*
 * Runs one second copy off the window's thread and reports it to the view: a missing backup row
 * ends at once as a failed copy; otherwise MakeSecondCopy does the work, polling FCancel, and its
 * row goes to ended.
 */
#include "SecondCopyWorker.h"

#include "SecondCopyRun.h"

SecondCopyWorker::SecondCopyWorker(QString programFolder, SecondCopySettings settings,
                                   Result<CatalogueEntry> backup,
                                   std::shared_ptr<SecondCopyView> view)
    : FProgramFolder(std::move(programFolder)),
      FSettings(std::move(settings)),
      FBackup(std::move(backup)),
      FView(std::move(view)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void SecondCopyWorker::run() {
    if (!FBackup.ok()) {
        SecondCopyEntry failed;
        failed.proof = BackupProof::Failed;
        failed.reason = FBackup.reason();
        FView->ended(failed);
        return;
    }
    // -1 matches no percent, so the first report, even 0, reaches the view, and later repeats of a
    // percent are dropped.
    int shown = -1;
    const SecondCopyEntry copy = MakeSecondCopy(
        FProgramFolder, FSettings, FBackup.value(),
        [&](qint64 done, qint64 total) {
            // Example: 512 of 1024 bytes gives 50; a total of 0 shows 0 rather than dividing by
            // zero.
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            if (percent == shown) return;
            shown = percent;
            FView->progressed(percent);
        },
        &FCancel);
    FView->ended(copy);
}
