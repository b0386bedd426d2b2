#include "RestoreWorker.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QSqlQuery>
#include <algorithm>

#include "BackupRules.h"
#include "BackupSets.h"
#include "DatabaseRoutines.h"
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
            throw DatabaseRoutineError(MissingColumnText(QLatin1String(column)));
    return {fileList.value(row, QStringLiteral("LogicalName")),
            fileList.value(row, QStringLiteral("PhysicalName"))};
}
}  // namespace

RestoreWorker::RestoreWorker(std::shared_ptr<RestoreView> view, const QString& database,
                             const QString& dataFilePath, const QString& backupFile,
                             const SqlServerLogin& login, const QString& programFolder,
                             int position, const QString& setFinished)
    : FView(std::move(view)),
      FRequest{database, dataFilePath, backupFile, login, position, setFinished},
      FProgramFolder(programFolder) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void RestoreWorker::Show(const QString& text) {
    FView->showStatus(text);
}

std::optional<QString> RestoreWorker::ProveSafetyBackup(QSqlDatabase& connection,
                                                        const QString& file, bool checksum,
                                                        CatalogueEntry& row) {
    QSqlQuery backup(connection);
    if (const std::optional<QString> refusal = RunSqlTextOrRefusal(
            ProvenBackupStatement(FRequest.database, file, checksum), backup, &FCancel)) {
        row.reason = *refusal;
        return refusal;
    }
    // Written: from here on there is a file, read back or not.
    row.path = file;
    row.proof = BackupProof::NotChecked;
    // A second restore within the minute appends to the same file: the set
    // to read back is the newest one of the database.
    const SetLookup set = FindNewestSet(connection.driver(), file, FRequest.database, &FCancel);
    if (set.position == 0) {
        row.proof = BackupProof::Refused;
        row.reason = set.refusal;
        return set.refusal;
    }
    row.position = set.position;
    Show(QStringLiteral("正在校验还原前的备份..."));
    const std::optional<QString> refusal =
        RunSqlTextOrRefusal(VerifyStatement(file, set.position, checksum), backup, &FCancel);
    row.proof = refusal ? BackupProof::Refused : BackupProof::Proven;
    row.serverChecksums = checksum && !refusal;
    row.reason = refusal.value_or(QString());
    return refusal;
}

void RestoreWorker::RecordSafetyBackup(CatalogueEntry row) {
    row.finished = QDateTime::currentDateTime();
    const Result<qint64> recorded = BackupCatalogue(FProgramFolder).record(row);
    if (!recorded.ok()) FCatalogueTrouble = recorded.reason();
}

Outcome RestoreWorker::KeepSafetyBackup(QSqlDatabase& connection, bool checksum) {
    // Only a database that exists is replaced, so only then is there
    // something to keep; the start-up query tells.
    if (FirstRowText(connection.driver(), DatabaseRowQuery(FRequest.database),
                     QStringLiteral("name"), kListingSeconds)
            .isEmpty())
        return {};
    const QDateTime started = QDateTime::currentDateTime();
    const QString safetyBackup = SafetyBackupFile(FRequest.backupFile, FRequest.database, started);
    CatalogueEntry row;
    row.mode = BackupMode::SqlServer;
    row.database = FRequest.database;
    row.runner = BackupRunner::Restore;
    row.started = started;
    // Until the server has written it, no file came of it: an empty path,
    // kept as text (the catalogue takes no null path).
    row.path = QStringLiteral("");
    row.proof = BackupProof::Failed;
    Show(QStringLiteral("正在备份还原前的数据库..."));
    std::optional<QString> refusal;
    try {
        refusal = ProveSafetyBackup(connection, safetyBackup, checksum, row);
    } catch (const DatabaseRoutineError& error) {
        // Cancelled or cut off: the row says how far it came, and the
        // restore's failure says it was the backup before it that failed.
        if (row.reason.isEmpty()) row.reason = error.message();
        RecordSafetyBackup(row);
        throw DatabaseRoutineError(SafetyBackupFailedText(error.message()));
    }
    RecordSafetyBackup(row);
    if (!refusal) {
        FSafetyBackup = safetyBackup;
        return {};
    }
    if (FView->askRestoreAnyway(RestoreWithoutSafetyBackupQuestion(*refusal))) return {};
    return Failure(SafetyBackupFailedText(*refusal));
}

void RestoreWorker::run() {
    const RestoreOutcome outcome = Restore();
    QString closing = RestoreClosingText(outcome, FSafetyBackup, FSetText);
    const Outcome logged = AppendBackupLogLine(
        FProgramFolder, RestoreLogLine(QDateTime::currentDateTime(), FRequest.database,
                                       FRequest.backupFile, outcome, FSetText));
    // The restore is done either way; the log's and the catalogue's trouble
    // is said beside it.
    if (!logged.ok()) closing += QStringLiteral("（") + logged.reason() + QStringLiteral("）");
    if (!FCatalogueTrouble.isEmpty())
        closing += QStringLiteral("（") + FCatalogueTrouble + QStringLiteral("）");
    Show(closing);
}

RestoreOutcome RestoreWorker::Restore() {
    try {
        return RunRestore();
    } catch (const DatabaseRoutineError& error) {
        return RestoreOutcome(RestoreCode::Failed, error.message());
    } catch (const std::exception& error) {
        // Anything else that ended the run (out of memory, say) still
        // reaches the pane and the log with its words.
        return RestoreOutcome(RestoreCode::Failed, QString::fromLocal8Bit(error.what()));
    }
}

int RestoreWorker::ChosenSet(QSqlDatabase& connection) {
    if (FRequest.position > 0) {
        FSetText = RestoreSetText(FRequest.position, FRequest.setFinished);
        return FRequest.position;
    }
    const QList<BackupSet> sets =
        ReadBackupSets(connection.driver(), FRequest.backupFile, &FCancel);
    if (sets.isEmpty()) throw DatabaseRoutineError(QStringLiteral("备份文件里没有备份集。"));
    // A backup of a database under another name: the user chose the file,
    // so its newest set is what they mean.
    int newest = 0;
    for (const BackupSet& set : sets) newest = std::max(newest, set.position);
    if (const std::optional<int> ofDatabase = NewestSetOf(sets, FRequest.database))
        newest = *ofDatabase;
    for (const BackupSet& set : sets)
        if (set.position == newest) FSetText = RestoreSetText(set.position, set.finishDate);
    return newest;
}

RestoreOutcome RestoreWorker::RunRestore() {
    ThreadSqlConnection connection;
    OpenSqlServerConnection(connection.database(), FRequest.login, QStringLiteral("master"));
    const QSqlDriver* driver = connection.database().driver();
    const bool checksum = ServerKnowsChecksum(ServerMajorVersion(FirstRowText(
        driver, ProductVersionQuery(), QStringLiteral("ProductVersion"), kListingSeconds)));
    const int position = ChosenSet(connection.database());
    const QueryRows fileList =
        RowsOf(driver, FileListStatement(FRequest.backupFile, position), &FCancel, kListingSeconds);
    if (fileList.rows.isEmpty())
        throw DatabaseRoutineError(QString::fromUtf16(u"备份中没有列出任何数据库文件。"));
    const BackupFileEntry first = entryAt(fileList, 0);
    // A backup of one file has no second row: the second clause then names
    // the first file again, and the server's answer decides.
    const BackupFileEntry second = fileList.rows.size() > 1 ? entryAt(fileList, 1) : first;
    // The backup is readable; before it replaces the database, the database
    // is kept, so a wrong choice can be undone.
    if (const Outcome kept = KeepSafetyBackup(connection.database(), checksum); !kept.ok())
        return RestoreOutcome(RestoreCode::Declined, kept.reason());

    QSqlQuery restore(connection.database());
    // The server reports its progress every 10 percent.
    RunSqlText(RestoreStatement(FRequest.database, FRequest.backupFile, position,
                                FRequest.dataFilePath, first, second) +
                   QStringLiteral(", STATS = 10"),
               SqlTextMode::RunToEnd, restore, &FCancel, [this](int number, const QString& text) {
                   if (const std::optional<int> percent = ProgressPercent(number, text))
                       Show(RestoreRunningText(*percent));
               });
    return {};
}
