#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QThread>

#include "OdbcStatement.h"

// One SQL Server backup on a thread of its own: the server writes a full
// backup of the database into the folder (a path as the server sees it), and
// the worker reports its progress in the window's gauge and status pane. The
// creator starts it and keeps no reference: it frees itself when done.
class TBackupDoneThread : public QThread {
    Q_OBJECT
  public:
    TBackupDoneThread(QLabel* statusPane, QProgressBar* gauge, const QString& server,
                      const QString& user, const QString& password, const QString& database,
                      const QString& backupFolder, double freeSpaceMB);

    // Full path of the backup file, fixed at construction from the folder, the
    // database name and the time of the click.
    QString backupFile() const { return FBackupFile; }

    // Any thread: cancels the backup statement (the server stops and leaves
    // no finished file); the worker then ends with a failure text.
    void Cancel() { FCancel.cancel(); }

  protected:
    void run() override { Execute(); }

  private:
    void Execute();
    // Connects, has the server write the backup and looks for the file.
    // Returns whether the file was found; throws on a server or file error.
    bool RunBackup();
    void ShowStatus();
    void ShowProgress();
    void Status(const QString& text);
    void Progress(int value);

    QPointer<QProgressBar> FGauge;
    int FProgress = 0;
    QPointer<QLabel> FStatusPane;
    QString FStatusText;
    QString FServer;
    QString FUser;
    QString FPassword;
    QString FDatabase;
    QString FBackupFolder;
    double FFreeSpaceMB;
    QString FBackupFile;
    QString FStamp;
    StatementCancel FCancel;
};
