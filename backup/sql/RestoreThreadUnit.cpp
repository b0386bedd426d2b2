#include "RestoreThreadUnit.h"

#include <QDateTime>
#include <memory>

#include "RestoreDoneUnit.h"
#include "RestoreRules.h"
#include "Synchronize.h"

TRestoreThread::TRestoreThread(QLabel* statusPane, const QString& database,
                               const QString& dataFilePath, const QString& backupFile,
                               const QString& server, const QString& user, const QString& password,
                               const QString& programFolder)
    : FStatusPane(statusPane),
      FDatabase(database),
      FDataFilePath(dataFilePath),
      FBackupFile(backupFile),
      FServer(server),
      FUser(user),
      FPassword(password),
      FProgramFolder(programFolder) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRestoreThread::ShowStatus() {
    if (FStatusPane) FStatusPane->setText(FStatusText);
}

void TRestoreThread::Execute() {
    int result = kRestoreFailed;
    {
        auto worker = std::make_unique<TRestoreDoneThread>(FDatabase, FDataFilePath, FBackupFile,
                                                           FServer, FUser, FPassword, &FCancel);
        worker->start();
        // The result is read only once the worker has finished, and the worker
        // is freed only after that.
        worker->wait();
        result = worker->Result();
    }
    FStatusText = RestoreResultText(result);
    Synchronize([this] { ShowStatus(); });
    AppendRestoreLog(FProgramFolder,
                     RestoreLogLine(QDateTime::currentDateTime(), FDatabase, FBackupFile, result));
}
