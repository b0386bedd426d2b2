#include "RestoreThreadUnit.h"

#include <QDateTime>

#include "RestoreRules.h"

TRestoreThread::TRestoreThread(std::shared_ptr<RestoreView> view, const QString& database,
                               const QString& dataFilePath, const QString& backupFile,
                               const QString& server, const QString& user, const QString& password,
                               const QString& programFolder, int position)
    : FView(std::move(view)),
      FRequest{database, dataFilePath, backupFile, server, user, password, position},
      FProgramFolder(programFolder) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRestoreThread::Execute() {
    // The worker shows its texts and asks its question through the same view
    // while this thread waits for it; the view is used by one thread at a time.
    TRestoreDoneThread worker(FRequest, &FCancel, FView.get());
    worker.start();
    // The result is read only once the worker has finished.
    worker.wait();
    const int result = worker.Result();
    FView->showStatus(RestoreClosingText(result, worker.SafetyBackup(), worker.FailureReason()));
    AppendRestoreLog(FProgramFolder,
                     RestoreLogLine(QDateTime::currentDateTime(), FRequest.database,
                                    FRequest.backupFile, result, worker.FailureReason()));
}
