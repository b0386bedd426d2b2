#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QThread>
#include <functional>

class BackupWorker;
class RestoreWorker;

// The SQL Server backups and restores the window has started, so that closing
// it can ask first, cancel their statements and wait for them: a worker must
// not go on while the program tears down, and a restore cut off by a closed
// connection can leave the database unusable. The workers still free
// themselves; this only watches them. Used on the window's thread only.
class RunningSqlWork {
  public:
    void add(BackupWorker* backup);
    void add(RestoreWorker* restore);

    bool anyRunning() const;
    bool restoreRunning() const;
    bool backupRunning() const;

    // Asks every running worker to cancel its statement.
    void cancelAll();
    // Cancels, then keeps the window's thread turning (the workers hand their
    // last texts to it) until every worker has ended or boundMs has passed,
    // cancelling again meanwhile. True when all have ended.
    bool cancelAndWait(int boundMs);

  private:
    struct Work {
        QPointer<QThread> thread;
        std::function<void()> cancel;
        bool restore;
    };
    static bool running(const Work& work);

    QList<Work> FWork;
};

// The question asked before a close cancels what runs.
QString CloseQuestion(bool backupRunning, bool restoreRunning);
