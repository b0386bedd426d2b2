#pragma once

#include <QString>
#include <memory>
#include <mutex>
#include <optional>

#include "BackupCatalogue.h"
#include <QThread>
#include "OdbcStatement.h"
#include "RestoreRules.h"
#include "RestoreView.h"
#include "SqlServerLogin.h"

class QSqlDatabase;

// What one restore is asked to do: the database to replace, the server's
// path of its current data file, the backup to restore from (a path as the
// server sees it) and the login.
struct RestoreRequest {
    QString database;
    QString dataFilePath;
    QString backupFile;
    SqlServerLogin login;
    // The backup set of the file to restore (its position, from RESTORE
    // HEADERONLY); 0 takes the newest set of the database.
    int position = 0;
    // When that set was finished, as the server's history gave it; named to
    // the person with the set.
    QString setFinished;
};

// One SQL Server restore on a thread of its own (the design's RestoreWorker
// and the RestoreWorker it waited for, in one): backs up the database it
// is about to replace into the chosen backup file's folder and has the server
// read that back, reads the backup's file list and has the server restore the
// database over itself, moving the first two files into the folder of the
// database's current data file. It then shows the closing text, naming the
// set restored, through the view and appends a line to log/backup.log under
// the program folder when that file exists. The backup taken before the
// restore is recorded in the program folder's backup catalogue. The creator starts it and keeps no
// reference: it frees itself when done.
class RestoreWorker : public QThread {
    Q_OBJECT
  public:
    // view must not be null; the worker keeps it as long as it runs.
    RestoreWorker(std::shared_ptr<RestoreView> view, const QString& database,
                  const QString& dataFilePath, const QString& backupFile,
                  const SqlServerLogin& login, const QString& programFolder, int position = 0,
                  const QString& setFinished = {});

    // Any thread: cancels the restore's statements; the outcome is then a
    // failure, shown and logged as any other.
    void Cancel() { FCancel.cancel(); }

  private:
    void run() override;
    // The restore itself: succeeded or declined, or failed with the server's
    // or the system's reason.
    RestoreOutcome Restore();
    // Every failure throws; declined is returned with the safety backup's
    // reason.
    RestoreOutcome RunRestore();
    // The position of the set to restore: the one asked for, else the
    // newest of the database, else the newest in the file. Names it in
    // FSetText.
    int ChosenSet(QSqlDatabase& connection);
    // Backs up the database the restore would replace, if there is one, and
    // has the server read that backup back. A failure, with the server's
    // reason, when either failed and the person chose not to restore; throws
    // SafetyBackupFailedText of the reason when the server fell silent or the
    // connection was lost meanwhile.
    Outcome KeepSafetyBackup(QSqlDatabase& connection, bool checksum);
    // Why the safety backup cannot serve as a way back; nothing when it was
    // written and read back whole.
    // row gets what came of it, for the catalogue.
    std::optional<QString> ProveSafetyBackup(QSqlDatabase& connection, const QString& file,
                                             bool checksum, CatalogueEntry& row);
    // Adds the safety backup's row to the catalogue; a catalogue that cannot
    // be written is said in the closing text, never a reason to stop.
    void RecordSafetyBackup(CatalogueEntry row);
    void Show(const QString& text);

    const std::shared_ptr<RestoreView> FView;
    const RestoreRequest FRequest;
    const QString FProgramFolder;
    StatementCancel FCancel;
    // Where the database was backed up before the restore (a path as the
    // server sees it); empty when there was no database or no backup.
    QString FSafetyBackup;
    // The set being restored, as the closing text and the log name it;
    // empty until it is chosen.
    QString FSetText;
    // Why the catalogue could not take the safety backup's row; empty when it did.
    QString FCatalogueTrouble;
};
