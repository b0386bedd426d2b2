#pragma once

#include <QString>
#include <QThread>
#include <memory>
#include <optional>

#include "BackupCatalogue.h"
#include "BackupView.h"
#include "OdbcStatement.h"
#include "SqlServerLogin.h"

class QSqlQuery;

// Why a backup was given up when the server went silent for seconds.
QString SilenceText(int seconds);

// One SQL Server backup on a thread of its own (the design's
// TBackupDoneThread): the server writes a full backup of the database into
// the folder (a path as the server sees it) and then reads it back to prove
// it, and the worker reports its progress and its outcome through its view
// (the window's gauge and status pane, or the terminal). The creator starts
// it and keeps no reference: it frees itself when done.
class BackupWorker : public QThread {
    Q_OBJECT
  public:
    // view must not be null; the worker keeps it as long as it runs.
    // freeSpaceMB: the free space of a "\\server\share" folder where it is
    // really known; nothing where it is not, and then no shortage is claimed.
    BackupWorker(std::shared_ptr<BackupView> view, const SqlServerLogin& login,
                 const QString& database, const QString& backupFolder,
                 std::optional<double> freeSpaceMB = std::nullopt);

    // Before start: how long the server may send nothing at all (no progress,
    // no result) before the statement is cancelled and the backup fails with
    // SilenceText(); 0, the default, waits as long as the server works (the
    // window, where a person can close and cancel).
    void setSilenceBound(int seconds) { FSilenceSeconds = seconds; }

    // Before start: record the backup in the catalogue of programFolder, as
    // made by runner. A catalogue that cannot be written does not undo the
    // backup: the closing text says so after the backup's own result.
    void setCatalogue(const QString& programFolder, BackupRunner runner) {
        FCatalogueFolder = programFolder;
        FRunner = runner;
    }

    // Full path of the backup file, fixed at construction from the folder, the
    // database name and the time of the click.
    QString backupFile() const { return FBackupFile; }

    // Any thread: cancels the backup statement (the server stops and leaves
    // no finished file); the worker then ends with a failure text.
    void Cancel() { FCancel.cancel(); }

  private:
    void run() override;
    // The backup with its closing text shown (and given in closing): done
    // when proven, otherwise failed with the reason.
    Outcome Backup(QString& closing);
    // Connects, has the server write the backup and has the server read the
    // set it wrote back, filling FRecord as it learns; throws on a server or
    // connection error.
    void RunBackup();
    // What became of the backup file after its check failed, for the
    // closing text: set aside under a name no rule takes for a backup.
    QString SetAsideNote(int position) const;
    // Has the server read the set just written back: FRecord proven, or
    // refused with the server's reason.
    void VerifyBackup(QSqlQuery& query);
    // The server would not read the set at position back: says why and sets
    // the file aside.
    void Refused(const QString& refusal, int position);
    // Adds FRecord to the catalogue, when one was given, and hands the row
    // with its id to the view; the reason when it could not be written,
    // empty otherwise.
    QString RecordInCatalogue();
    // The progress a server message reports, shown as it comes.
    void OnServerMessage(int number, const QString& text);
    void Status(const QString& text) { FView->showStatus(text); }
    void Progress(int value) { FView->showProgress(value); }

    const std::shared_ptr<BackupView> FView;
    SqlServerLogin FLogin;
    QString FDatabase;
    QString FBackupFolder;
    std::optional<double> FFreeSpaceMB;
    int FSilenceSeconds = 0;
    QString FBackupFile;
    StatementCancel FCancel;
    QString FCatalogueFolder;
    BackupRunner FRunner = BackupRunner::Window;
    // What the catalogue is told of this backup, filled as the run goes.
    CatalogueEntry FRecord;
    // Why the server refused the backup, and what became of its file.
    QString FRefusal;
    QString FSetAside;
};
