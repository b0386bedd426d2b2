#pragma once

#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QThread>
#include <optional>

#include "OdbcStatement.h"

// One SQL Server backup on a thread of its own: the server writes a full
// backup of the database into the folder (a path as the server sees it) and
// then reads it back to prove it, and the worker reports its progress in the
// window's gauge and status pane. The creator starts it and keeps no
// reference: it frees itself when done. Without a pane and a gauge (both
// may be null) its signals tell the same to whoever runs it without a window.
class QSqlQuery;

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

  signals:
    // Each status text and gauge value as it is shown, on the window's thread.
    void statusShown(const QString& text);
    void progressShown(int value);
    // Last, on the window's thread: whether the backup was written, found and
    // proven by the server reading it back.
    void backupEnded(bool proven);

  protected:
    void run() override { Execute(); }

  private:
    void Execute();
    // Connects, has the server write the backup, looks for the file and has
    // the server read it back. Returns the closing text's ending, or nothing
    // when the file was not found; throws on a server or file error.
    std::optional<QString> RunBackup();
    // What the server says about reading the backup back: VerifiedEnding() or
    // VerifyFailedEnding(reason).
    QString VerifyBackup(QSqlQuery& query, bool checksum);
    // The progress a server message reports, shown as it comes.
    void OnServerMessage(int number, const QString& text);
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
