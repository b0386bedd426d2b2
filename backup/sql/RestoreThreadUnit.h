#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QThread>

#include "OdbcStatement.h"

// Supervises one SQL Server restore: starts the worker (TRestoreDoneThread),
// waits for its result, shows it in the window's status pane and appends a
// line to log/backup.log under the program folder when that file exists. The
// creator starts it and keeps no reference: it frees itself when done.
class TRestoreThread : public QThread {
    Q_OBJECT
  public:
    TRestoreThread(QLabel* statusPane, const QString& database, const QString& dataFilePath,
                   const QString& backupFile, const QString& server, const QString& user,
                   const QString& password, const QString& programFolder);

    // Any thread: cancels the restore's statements; the result is then a
    // failure, shown and logged as any other.
    void Cancel() { FCancel.cancel(); }

  protected:
    void run() override { Execute(); }

  private:
    void Execute();
    void ShowStatus();

    QPointer<QLabel> FStatusPane;
    QString FStatusText;
    QString FDatabase;
    QString FDataFilePath;
    QString FBackupFile;
    QString FServer;
    QString FUser;
    QString FPassword;
    QString FProgramFolder;
    // Lives as long as the worker, which this thread waits for.
    StatementCancel FCancel;
};
