#include "RestoreDoneUnit.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include "FunctionUnit.h"
#include "RestoreRules.h"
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

TRestoreDoneThread::TRestoreDoneThread(const QString& database, const QString& dataFilePath,
                                       const QString& backupFile, const QString& server,
                                       const QString& user, const QString& password,
                                       StatementCancel* cancel)
    : FDatabase(database),
      FDataFilePath(dataFilePath),
      FBackupFile(backupFile),
      FServer(server),
      FUser(user),
      FPassword(password),
      FCancel(cancel) {}

void TRestoreDoneThread::Execute() {
    FFailed = false;
    try {
        RunRestore();
    } catch (const std::exception&) {
        // Whatever went wrong, the supervisor gets a result.
        FFailed = true;
    }
    FResult.store(FFailed ? kRestoreFailed : kRestoreSucceeded, std::memory_order_release);
}

void TRestoreDoneThread::RunRestore() {
    ThreadSqlConnection connection;
    SetSqlServerConnection(FPassword, FUser, FServer, QStringLiteral("master"),
                           connection.database());
    QSqlQuery fileList(connection.database());
    try {
        OpenSqlServerConnection(connection.database());
        RunSqlText(FileListStatement(FBackupFile), 0, fileList, FCancel);
    } catch (const DatabaseRoutineError&) {
        FFailed = true;
        return;
    }
    if (!fileList.next()) throw DatabaseRoutineError(QStringLiteral("The backup lists no files."));
    const BackupFileEntry first = currentEntry(fileList);
    // A backup of one file cannot move past its only row: the second clause
    // then names the first file again, and the server's answer decides.
    const BackupFileEntry second = fileList.next() ? currentEntry(fileList) : first;
    // The connection carries one statement at a time: the list must be done
    // with before the restore is sent.
    fileList.finish();

    QSqlQuery restore(connection.database());
    try {
        RunSqlText(RestoreStatement(FDatabase, FBackupFile, FDataFilePath, first, second), 1,
                   restore, FCancel);
    } catch (const DatabaseRoutineError&) {
        FFailed = true;
    }
}
