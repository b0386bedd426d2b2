#include "RestoreThreadUnit.h"

#include <QDateTime>
#include <memory>

#include "RestoreDoneUnit.h"
#include "RestoreRules.h"
#include "Synchronize.h"

TRestoreThread::TRestoreThread(QLabel* statusPane, const QString& database,
                               const QString& dataFilePath, const QString& backupFile,
                               const QString& server, const QString& user, const QString& password,
                               const QString& programFolder,
                               std::function<bool(const QString&)> askRestoreAnyway)
    : FStatusPane(statusPane),
      FDatabase(database),
      FDataFilePath(dataFilePath),
      FBackupFile(backupFile),
      FServer(server),
      FUser(user),
      FPassword(password),
      FProgramFolder(programFolder),
      FAskRestoreAnyway(std::move(askRestoreAnyway)) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TRestoreThread::ShowStatus() {
    if (FStatusPane) FStatusPane->setText(FStatusText);
}

void TRestoreThread::Status(const QString& text) {
    FStatusText = text;
    Synchronize([this] { ShowStatus(); });
}

bool TRestoreThread::AskRestoreAnyway(const QString& question) {
    bool answer = false;
    if (FAskRestoreAnyway) Synchronize([&] { answer = FAskRestoreAnyway(question); });
    return answer;
}

void TRestoreThread::Execute() {
    int result = kRestoreFailed;
    QString safetyBackup;
    {
        // The worker's texts and its question reach the window through this
        // thread, which waits for it meanwhile.
        RestoreConversation conversation{
            [this](const QString& text) { Status(text); },
            [this](const QString& question) { return AskRestoreAnyway(question); }};
        auto worker = std::make_unique<TRestoreDoneThread>(FDatabase, FDataFilePath, FBackupFile,
                                                           FServer, FUser, FPassword, &FCancel,
                                                           std::move(conversation));
        worker->start();
        // The result is read only once the worker has finished, and the worker
        // is freed only after that.
        worker->wait();
        result = worker->Result();
        safetyBackup = worker->SafetyBackup();
    }
    Status(RestoreClosingText(result, safetyBackup));
    AppendRestoreLog(FProgramFolder,
                     RestoreLogLine(QDateTime::currentDateTime(), FDatabase, FBackupFile, result));
}
