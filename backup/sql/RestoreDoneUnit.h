#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QSqlDatabase;
class StatementCancel;

// How the restore worker reaches the person at the window, through its
// supervisor. Either may be empty.
struct RestoreConversation {
    // A status text to show while the restore runs ("还原进行中... 40%").
    std::function<void(const QString& text)> showStatus;
    // The database could not be backed up first: true to restore anyway.
    // Empty, or no answer, means no.
    std::function<bool(const QString& question)> restoreAnyway;
};

// The restore worker: backs up the database it is about to replace into the
// chosen backup file's folder, reads the backup's file list and has the
// server restore the database over itself, moving the first two files into
// the folder of the database's current data file. Its supervisor starts it,
// waits for it, reads Result() and SafetyBackup() and then frees it.
class TRestoreDoneThread : public QThread {
    Q_OBJECT
  public:
    TRestoreDoneThread(const QString& database, const QString& dataFilePath,
                       const QString& backupFile, const QString& server, const QString& user,
                       const QString& password, StatementCancel* cancel = nullptr,
                       RestoreConversation conversation = {});

    // 0 while running, then 1 (failed) or 2 (succeeded). Read it only after
    // the thread has finished (wait()).
    int Result() const { return FResult.load(std::memory_order_acquire); }
    // Where the database was backed up before the restore (a path as the
    // server sees it); empty when there was no database or no backup. Read
    // it, too, only after the thread has finished.
    QString SafetyBackup() const { return FSafetyBackup; }

  protected:
    void run() override { Execute(); }

  private:
    void Execute();
    void RunRestore();
    // Backs up the database the restore would replace, if there is one.
    // False when that failed and the person chose not to restore.
    bool KeepSafetyBackup(QSqlDatabase& connection);
    void Show(const QString& text);

    QString FDatabase;
    QString FDataFilePath;
    QString FBackupFile;
    QString FServer;
    QString FUser;
    QString FPassword;
    StatementCancel* FCancel;  // the supervisor's, may be null
    RestoreConversation FConversation;
    QString FSafetyBackup;
    bool FFailed = false;
    bool FDeclined = false;
    // Written once by the worker's thread, read by the supervisor's: atomic so
    // the hand-over holds on its own, not only through QThread::wait().
    std::atomic<int> FResult{0};
};
