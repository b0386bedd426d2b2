#pragma once

#include <QString>
#include <QThread>
#include <atomic>

class StatementCancel;

// The restore worker: reads the backup's file list and has the server restore
// the database over itself, moving the first two files into the folder of the
// database's current data file. Its supervisor starts it, waits for it, reads
// Result() and then frees it.
class TRestoreDoneThread : public QThread {
    Q_OBJECT
  public:
    TRestoreDoneThread(const QString& database, const QString& dataFilePath,
                       const QString& backupFile, const QString& server, const QString& user,
                       const QString& password, StatementCancel* cancel = nullptr);

    // 0 while running, then 1 (failed) or 2 (succeeded). Read it only after
    // the thread has finished (wait()).
    int Result() const { return FResult.load(std::memory_order_acquire); }

  protected:
    void run() override { Execute(); }

  private:
    void Execute();
    void RunRestore();

    QString FDatabase;
    QString FDataFilePath;
    QString FBackupFile;
    QString FServer;
    QString FUser;
    QString FPassword;
    StatementCancel* FCancel;  // the supervisor's, may be null
    bool FFailed = false;
    // Written once by the worker's thread, read by the supervisor's: atomic so
    // the hand-over holds on its own, not only through QThread::wait().
    std::atomic<int> FResult{0};
};
