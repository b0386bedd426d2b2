/*
 * Runs on its own thread: it proves the named backup against the program folder's catalogue, then
 * makes a second copy of it. Percentages and the final entry go to the view, and the thread
 * deletes itself once it is done.
 */
#include "SecondCopyWorker.h"

#include "SecondCopyRun.h"

SecondCopyWorker::SecondCopyWorker(QString programFolder, QString backupFile, BackupRunner runner,
                                   std::shared_ptr<SecondCopyView> view)
    : FProgramFolder(std::move(programFolder)),
      FBackupFile(std::move(backupFile)),
      FRunner(runner),
      FView(std::move(view)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void SecondCopyWorker::run() {
    const BackupCatalogue catalogue(FProgramFolder);
    // An unproven backup is never copied; the view learns why through a failed entry.
    const Result<CatalogueEntry> backup = ProvenBackupOf(catalogue, FBackupFile, FRunner);
    if (!backup.ok()) {
        SecondCopyEntry failed;
        failed.proof = BackupProof::Failed;
        failed.reason = backup.reason();
        FView->ended(failed);
        return;
    }
    int shown = -1;
    const SecondCopyEntry copy = MakeSecondCopy(
        FProgramFolder, backup.value(),
        [&](qint64 done, qint64 total) {
            // Percent from bytes, e.g. 512 of 2048 gives 25; a zero total reports 0 instead of
            // dividing by zero.
            const int percent = total > 0 ? int(done * 100 / total) : 0;
            // Only changes reach the view, so each percent is reported once however many chunks it
            // spans.
            if (percent == shown) return;
            shown = percent;
            FView->progressed(percent);
        },
        &FCancel);
    FView->ended(copy);
}
