#include "RestoreDoneUnit.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>

#include "BackupRules.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "RestoreRules.h"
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

TRestoreDoneThread::TRestoreDoneThread(const QString& database, const QString& dataFilePath,
                                       const QString& backupFile, const QString& server,
                                       const QString& user, const QString& password,
                                       StatementCancel* cancel, RestoreConversation conversation)
    : FDatabase(database),
      FDataFilePath(dataFilePath),
      FBackupFile(backupFile),
      FServer(server),
      FUser(user),
      FPassword(password),
      FCancel(cancel),
      FConversation(std::move(conversation)) {}

void TRestoreDoneThread::Show(const QString& text) {
    if (FConversation.showStatus) FConversation.showStatus(text);
}

bool TRestoreDoneThread::KeepSafetyBackup(QSqlDatabase& connection) {
    // Only a database that exists is replaced, so only then is there
    // something to keep; the start-up query tells.
    constexpr int kLookupSeconds = 30;
    if (FirstRowText(connection.driver(), DatabaseRowQuery(FDatabase), QStringLiteral("name"),
                     kLookupSeconds)
            .isEmpty())
        return true;
    const QString safetyBackup =
        SafetyBackupFile(FBackupFile, FDatabase, QDateTime::currentDateTime());
    Show(QStringLiteral("正在备份还原前的数据库..."));
    QSqlQuery backup(connection);
    try {
        RunSqlText(BackupStatement(FDatabase, safetyBackup), 1, backup, FCancel);
        FSafetyBackup = safetyBackup;
        return true;
    } catch (const StatementCancelled&) {
        throw;
    } catch (const ConnectionFailed&) {
        throw;
    } catch (const DatabaseRoutineError& error) {
        return FConversation.restoreAnyway &&
               FConversation.restoreAnyway(RestoreWithoutSafetyBackupQuestion(error.message()));
    }
}

void TRestoreDoneThread::Execute() {
    FFailed = false;
    try {
        RunRestore();
    } catch (const std::exception&) {
        // Whatever went wrong, the supervisor gets a result.
        FFailed = true;
    }
    FResult.store(FDeclined ? kRestoreDeclined
                  : FFailed ? kRestoreFailed
                            : kRestoreSucceeded,
                  std::memory_order_release);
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
    // The backup is readable; before it replaces the database, the database
    // is kept, so a wrong choice can be undone.
    if (!KeepSafetyBackup(connection.database())) {
        FDeclined = true;
        return;
    }

    QSqlQuery restore(connection.database());
    try {
        // The server reports its progress every 10 percent.
        RunSqlText(RestoreStatement(FDatabase, FBackupFile, FDataFilePath, first, second) +
                       QStringLiteral(", STATS = 10"),
                   1, restore, FCancel, [this](int number, const QString& text) {
                       if (const std::optional<int> percent = ProgressPercent(number, text))
                           Show(RestoreRunningText(*percent));
                   });
    } catch (const DatabaseRoutineError&) {
        FFailed = true;
    }
}
