#include "RestoreDoneUnit.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include "BackupRules.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "RestoreRules.h"
#include "RestoreView.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

namespace {
// The value of the column of that name, whatever its letter case.
QString column(const QSqlQuery& query, const QString& name) {
    const QSqlRecord record = query.record();
    for (int i = 0; i < record.count(); ++i)
        if (record.fieldName(i).compare(name, Qt::CaseInsensitive) == 0)
            return query.value(i).toString();
    throw DatabaseRoutineError(QStringLiteral("The file list has no column %1.").arg(name));
}

BackupFileEntry currentEntry(const QSqlQuery& query) {
    return {column(query, QStringLiteral("logicalname")),
            column(query, QStringLiteral("physicalname"))};
}
}  // namespace

TRestoreDoneThread::TRestoreDoneThread(const RestoreRequest& request, StatementCancel* cancel,
                                       RestoreView* view)
    : FRequest(request), FCancel(cancel), FView(view) {}

void TRestoreDoneThread::Show(const QString& text) {
    if (FView) FView->showStatus(text);
}

bool TRestoreDoneThread::KeepSafetyBackup(QSqlDatabase& connection) {
    // Only a database that exists is replaced, so only then is there
    // something to keep; the start-up query tells.
    constexpr int kLookupSeconds = 30;
    if (FirstRowText(connection.driver(), DatabaseRowQuery(FRequest.database),
                     QStringLiteral("name"), kLookupSeconds)
            .isEmpty())
        return true;
    const QString safetyBackup =
        SafetyBackupFile(FRequest.backupFile, FRequest.database, QDateTime::currentDateTime());
    Show(QStringLiteral("正在备份还原前的数据库..."));
    QSqlQuery backup(connection);
    const std::optional<QString> refusal =
        RunSqlTextOrRefusal(BackupStatement(FRequest.database, safetyBackup), backup, FCancel);
    if (!refusal) {
        FSafetyBackup = safetyBackup;
        return true;
    }
    return FView && FView->askRestoreAnyway(RestoreWithoutSafetyBackupQuestion(*refusal));
}

void TRestoreDoneThread::Execute() {
    int result = kRestoreFailed;
    try {
        result = RunRestore();
    } catch (const std::exception&) {
        // Every failure comes here, whatever it was: the supervisor still
        // gets a result, and shows and logs it as a failure.
    }
    FResult.store(result, std::memory_order_release);
}

int TRestoreDoneThread::RunRestore() {
    ThreadSqlConnection connection;
    SetSqlServerConnection(FRequest.password, FRequest.user, FRequest.server,
                           QStringLiteral("master"), connection.database());
    QSqlQuery fileList(connection.database());
    OpenSqlServerConnection(connection.database());
    RunSqlText(FileListStatement(FRequest.backupFile), SqlTextMode::Rows, fileList, FCancel);
    if (!fileList.next()) throw DatabaseRoutineError(QStringLiteral("The backup lists no files."));
    const BackupFileEntry first = currentEntry(fileList);
    // A backup of one file cannot move past its only row: the second clause
    // then names the first file again, and the server's answer decides.
    const BackupFileEntry second = fileList.next() ? currentEntry(fileList) : first;
    // The connection carries one statement at a time: the list must be done
    // with before the restore is sent.
    fileList.finish();
    // The backup is readable; before it replaces the database, the database
    // is kept, so a wrong choice can be undone.
    if (!KeepSafetyBackup(connection.database())) return kRestoreDeclined;

    QSqlQuery restore(connection.database());
    // The server reports its progress every 10 percent.
    RunSqlText(RestoreStatement(FRequest.database, FRequest.backupFile, FRequest.dataFilePath,
                                first, second) +
                   QStringLiteral(", STATS = 10"),
               SqlTextMode::RunToEnd, restore, FCancel, [this](int number, const QString& text) {
                   if (const std::optional<int> percent = ProgressPercent(number, text))
                       Show(RestoreRunningText(*percent));
               });
    return kRestoreSucceeded;
}
