#pragma once

#include <QString>
#include <atomic>
#include <optional>

#include "ExecutingThread.h"

class QSqlDatabase;
class RestoreView;
class StatementCancel;

// What one restore is asked to do: the database to replace, the server's
// path of its current data file, the backup to restore from (a path as the
// server sees it) and the login.
struct RestoreRequest {
    QString database;
    QString dataFilePath;
    QString backupFile;
    QString server;
    QString user;
    QString password;
    // The backup set of the file to restore (its position, from RESTORE
    // HEADERONLY); 0 takes the newest set of the database.
    int position = 0;
};

// The restore worker: backs up the database it is about to replace into the
// chosen backup file's folder, reads the backup's file list and has the
// server restore the database over itself, moving the first two files into
// the folder of the database's current data file. Its supervisor starts it,
// waits for it, reads Result() and SafetyBackup() and then frees it.
class TRestoreDoneThread : public ExecutingThread {
    Q_OBJECT
  public:
    // cancel and view belong to the supervisor and may be null; without a
    // view nothing is shown and the question is answered no.
    explicit TRestoreDoneThread(const RestoreRequest& request, StatementCancel* cancel = nullptr,
                                RestoreView* view = nullptr);

    // 0 while running, then 1 (failed), 2 (succeeded) or 3 (declined). Read
    // it only after the thread has finished (wait()).
    int Result() const { return FResult.load(std::memory_order_acquire); }
    // Where the database was backed up before the restore (a path as the
    // server sees it); empty when there was no database or no backup. Read
    // it, too, only after the thread has finished.
    QString SafetyBackup() const { return FSafetyBackup; }
    // Why the restore failed, in the server's or the system's words; empty
    // unless Result() is 1. Read it after the thread has finished.
    QString FailureReason() const { return FFailureReason; }

  private:
    void Execute() override;
    // kRestoreSucceeded or kRestoreDeclined; every failure throws.
    int RunRestore();
    // The position of the set to restore: the one asked for, else the
    // newest of the database, else the newest in the file.
    int ChosenSet(QSqlDatabase& connection);
    // Backs up the database the restore would replace, if there is one, and
    // has the server read that backup back. False when either failed and the
    // person chose not to restore.
    bool KeepSafetyBackup(QSqlDatabase& connection, bool checksum);
    // Why the safety backup cannot serve as a way back; nothing when it was
    // written and read back whole.
    std::optional<QString> ProveSafetyBackup(QSqlDatabase& connection, const QString& file,
                                             bool checksum);
    void Show(const QString& text);

    const RestoreRequest FRequest;
    StatementCancel* const FCancel;
    RestoreView* const FView;
    QString FSafetyBackup;
    QString FFailureReason;
    // Written once by the worker's thread, read by the supervisor's: atomic so
    // the hand-over holds on its own, not only through QThread::wait().
    std::atomic<int> FResult{0};
};
