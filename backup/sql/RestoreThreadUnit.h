#pragma once

#include <QString>
#include <memory>

#include "ExecutingThread.h"
#include "OdbcStatement.h"
#include "RestoreDoneUnit.h"
#include "RestoreView.h"

// Supervises one SQL Server restore: starts the worker (TRestoreDoneThread),
// waits for its result, shows it through the view and appends a line to
// log/backup.log under the program folder when that file exists. The creator
// starts it and keeps no reference: it frees itself when done.
class TRestoreThread : public ExecutingThread {
    Q_OBJECT
  public:
    // view must not be null; the supervisor keeps it as long as it runs and
    // lends it to its worker.
    TRestoreThread(std::shared_ptr<RestoreView> view, const QString& database,
                   const QString& dataFilePath, const QString& backupFile, const QString& server,
                   const QString& user, const QString& password, const QString& programFolder,
                   int position = 0);

    // Any thread: cancels the restore's statements; the result is then a
    // failure, shown and logged as any other.
    void Cancel() { FCancel.cancel(); }

  private:
    void Execute() override;

    const std::shared_ptr<RestoreView> FView;
    const RestoreRequest FRequest;
    const QString FProgramFolder;
    // Lives as long as the worker, which this thread waits for.
    StatementCancel FCancel;
};
