#include "RestoreWorker.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

#include "BackupRules.h"
#include "BackupSets.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "RestoreRules.h"
#include "RestoreView.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

namespace {
// The logical and physical name of a row of the file list.
BackupFileEntry entryAt(const QueryRows& fileList, qsizetype row) {
    for (const char* column : {"LogicalName", "PhysicalName"})
        if (!fileList.hasColumn(QString::fromLatin1(column)))
            throw DatabaseRoutineError(
                QStringLiteral("The file list has no column %1.").arg(QLatin1String(column)));
    return {fileList.value(row, QStringLiteral("LogicalName")),
            fileList.value(row, QStringLiteral("PhysicalName"))};
}
}  // namespace

RestoreWorker::RestoreWorker(std::shared_ptr<RestoreView> view, const QString& database,
                             const QString& dataFilePath, const QString& backupFile,
                             const QString& server, const QString& user, const QString& password,
                             const QString& programFolder, int position)
    : FView(std::move(view)),
      FRequest{database, dataFilePath, backupFile, server, user, password, position},
      FProgramFolder(programFolder) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void RestoreWorker::Show(const QString& text) {
    FView->showStatus(text);
}

std::optional<QString> RestoreWorker::ProveSafetyBackup(QSqlDatabase& connection,
                                                        const QString& file, bool checksum) {
    QSqlQuery backup(connection);
    if (const std::optional<QString> refusal = RunSqlTextOrRefusal(
            ProvenBackupStatement(FRequest.database, file, checksum), backup, &FCancel))
        return refusal;
    // A second restore within the minute appends to the same file: the set
    // to read back is the newest one of the database.
    const SetLookup set = FindNewestSet(connection.driver(), file, FRequest.database, &FCancel);
    if (set.position == 0) return set.refusal;
    Show(QStringLiteral("正在校验还原前的备份..."));
    return RunSqlTextOrRefusal(VerifyStatement(file, set.position, checksum), backup, &FCancel);
}

bool RestoreWorker::KeepSafetyBackup(QSqlDatabase& connection, bool checksum) {
    // Only a database that exists is replaced, so only then is there
    // something to keep; the start-up query tells.
    if (FirstRowText(connection.driver(), DatabaseRowQuery(FRequest.database),
                     QStringLiteral("name"), kListingSeconds)
            .isEmpty())
        return true;
    const QString safetyBackup =
        SafetyBackupFile(FRequest.backupFile, FRequest.database, QDateTime::currentDateTime());
    Show(QStringLiteral("正在备份还原前的数据库..."));
    const std::optional<QString> refusal = ProveSafetyBackup(connection, safetyBackup, checksum);
    if (!refusal) {
        FSafetyBackup = safetyBackup;
        return true;
    }
    return FView->askRestoreAnyway(RestoreWithoutSafetyBackupQuestion(*refusal));
}

void RestoreWorker::Execute() {
    const RestoreOutcome outcome = Restore();
    QString closing = RestoreClosingText(outcome, FSafetyBackup);
    const Outcome logged = AppendRestoreLog(
        FProgramFolder, RestoreLogLine(QDateTime::currentDateTime(), FRequest.database,
                                       FRequest.backupFile, outcome));
    // The restore is done either way; the log's trouble is said beside it.
    if (!logged.ok()) closing += QStringLiteral("（") + logged.reason() + QStringLiteral("）");
    Show(closing);
}

RestoreOutcome RestoreWorker::Restore() {
    try {
        const RestoreCode code = RunRestore();
        return RestoreOutcome(code, QString());
    } catch (const DatabaseRoutineError& error) {
        return RestoreOutcome(RestoreCode::Failed, error.message());
    } catch (const std::exception& error) {
        // Anything else that ended the run (out of memory, say) still
        // reaches the pane and the log with its words.
        return RestoreOutcome(RestoreCode::Failed, QString::fromLocal8Bit(error.what()));
    }
}

int RestoreWorker::ChosenSet(QSqlDatabase& connection) {
    if (FRequest.position > 0) return FRequest.position;
    const QList<BackupSet> sets =
        ReadBackupSets(connection.driver(), FRequest.backupFile, &FCancel);
    if (sets.isEmpty()) throw DatabaseRoutineError(QStringLiteral("备份文件里没有备份集。"));
    if (const std::optional<int> newest = NewestSetOf(sets, FRequest.database)) return *newest;
    // A backup of a database under another name: the user chose the file,
    // so its newest set is what they mean.
    int newest = 0;
    for (const BackupSet& set : sets) newest = std::max(newest, set.position);
    return newest;
}

RestoreCode RestoreWorker::RunRestore() {
    ThreadSqlConnection connection;
    SetSqlServerConnection(FRequest.password, FRequest.user, FRequest.server,
                           QStringLiteral("master"), connection.database());
    OpenSqlServerConnection(connection.database());
    const QSqlDriver* driver = connection.database().driver();
    const bool checksum = ServerKnowsChecksum(ServerMajorVersion(FirstRowText(
        driver, ProductVersionQuery(), QStringLiteral("ProductVersion"), kListingSeconds)));
    const int position = ChosenSet(connection.database());
    const QueryRows fileList =
        RowsOf(driver, FileListStatement(FRequest.backupFile, position), &FCancel, kListingSeconds);
    if (fileList.rows.isEmpty())
        throw DatabaseRoutineError(QStringLiteral("The backup lists no files."));
    const BackupFileEntry first = entryAt(fileList, 0);
    // A backup of one file has no second row: the second clause then names
    // the first file again, and the server's answer decides.
    const BackupFileEntry second = fileList.rows.size() > 1 ? entryAt(fileList, 1) : first;
    // The backup is readable; before it replaces the database, the database
    // is kept, so a wrong choice can be undone.
    if (!KeepSafetyBackup(connection.database(), checksum)) return RestoreCode::Declined;

    QSqlQuery restore(connection.database());
    // The server reports its progress every 10 percent.
    RunSqlText(RestoreStatement(FRequest.database, FRequest.backupFile, position,
                                FRequest.dataFilePath, first, second) +
                   QStringLiteral(", STATS = 10"),
               SqlTextMode::RunToEnd, restore, &FCancel, [this](int number, const QString& text) {
                   if (const std::optional<int> percent = ProgressPercent(number, text))
                       Show(RestoreRunningText(*percent));
               });
    return RestoreCode::Succeeded;
}
