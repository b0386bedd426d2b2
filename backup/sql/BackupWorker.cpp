#include "BackupWorker.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <algorithm>
#include <optional>

#include "BackupProofTexts.h"
#include "BackupRules.h"
#include "BackupSets.h"
#include "DatabaseRoutines.h"
#include "FailedBackup.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "ServerPaths.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

BackupWorker::BackupWorker(std::shared_ptr<BackupView> view, const SqlServerLogin& login,
                           const QString& database, const QString& backupFolder,
                           std::optional<double> freeSpaceMB)
    : FView(std::move(view)),
      FLogin(login),
      FDatabase(database),
      FBackupFolder(backupFolder),
      FFreeSpaceMB(freeSpaceMB),
      FBackupFile(BackupFilePath(backupFolder, database, QDateTime::currentDateTime())) {
    FRecord.mode = BackupMode::SqlServer;
    FRecord.database = database;
    FRecord.path = FBackupFile;
    FRecord.started = QDateTime::currentDateTime();
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

namespace {
// About the bound of any start-up query: the version comes at once from a
// server that answers at all.
constexpr int kVersionQuerySeconds = 30;
}  // namespace

QString SilenceText(int seconds) {
    const QString span = seconds % 60 == 0 ? QStringLiteral("%1 分钟").arg(seconds / 60)
                                           : QStringLiteral("%1 秒").arg(seconds);
    return QStringLiteral("服务器 %1没有任何回应（没有进度也没有结果），已取消该语句。").arg(span);
}

void BackupWorker::run() {
    Status(PreparingBackupText());
    QString closingText;
    const Outcome outcome = Backup(closingText);
    FView->backupEnded(outcome, closingText);
}

Outcome BackupWorker::Backup(QString& closing) {
    QString failure;
    try {
        RunBackup();
        Progress(100);
        const QString result = FRecord.isProven()
                                   ? BackupWrittenText(FBackupFile, VerifiedEnding())
                                   : BackupRefusedText(FBackupFile, FRefusal) + FSetAside;
        closing = result;
        const QString unrecorded = RecordInCatalogue();
        if (!unrecorded.isEmpty()) closing += QStringLiteral("；") + unrecorded;
        Status(closing);
        return FRecord.isProven() ? Outcome() : Failure(result);
    } catch (const ServerSilent&) {
        failure = SilenceText(FSilenceSeconds);
    } catch (const DatabaseRoutineError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // The run ends here with the gauge where it was; the pane says why.
    FRecord.proof = BackupProof::Failed;
    FRecord.reason = failure;
    const QString failed = QStringLiteral("备份失败：") + failure;
    closing = failed;
    const QString unrecorded = RecordInCatalogue();
    if (!unrecorded.isEmpty()) closing += QStringLiteral("；") + unrecorded;
    Status(closing);
    return Failure(failed);
}

QString BackupWorker::RecordInCatalogue() {
    if (FCatalogueFolder.isEmpty()) return {};
    FRecord.finished = QDateTime::currentDateTime();
    FRecord.runner = FRunner;
    const Result<qint64> recorded = BackupCatalogue(FCatalogueFolder).record(FRecord);
    if (!recorded.ok()) return recorded.reason();
    FRecord.id = recorded.value();
    FView->backupRecorded(FRecord);
    return {};
}

void BackupWorker::OnServerMessage(int number, const QString& text) {
    const std::optional<int> percent = ProgressPercent(number, text);
    if (!percent) return;
    Status(BackupRunningText(*percent));
    Progress(BackupGaugeWhileRunning(*percent));
}

void BackupWorker::RunBackup() {
    // Declared before the query so the query goes first: a connection is
    // removed only when nothing uses it, on the thread that made it.
    ThreadSqlConnection connection;
    Progress(10);
    QSqlQuery query(connection.database());
    Status(QStringLiteral("备份进行中..."));
    OpenSqlServerConnection(connection.database(), FLogin, FDatabase);
    // Page checksums in the backup, and their check when it is read back,
    // exist from version 9 on; an older server refuses the word.
    const bool checksum = ServerKnowsChecksum(ServerMajorVersion(FirstRowText(
        connection.database().driver(), ProductVersionQuery(), QStringLiteral("ProductVersion"),
        FSilenceSeconds > 0 ? std::min(FSilenceSeconds, kVersionQuerySeconds)
                            : kVersionQuerySeconds)));
    FRecord.serverChecksums = checksum;
    // The gauge creeps from here to 30 as the server reports its progress.
    Progress(20);
    RunSqlText(
        ProvenBackupStatement(FDatabase, FBackupFile, checksum), SqlTextMode::RunToEnd, query,
        &FCancel, [this](int number, const QString& text) { OnServerMessage(number, text); },
        FSilenceSeconds);
    Progress(30);
    // The server wrote the file on its own disks, which this machine sees
    // only when it shares the folder: the server alone can say whether the
    // backup is there and whole, by reading it back. Where the file is seen
    // here its size is known, and a share's free space can be compared.
    const std::optional<double> sizeMB =
        QFileInfo::exists(FBackupFile) ? std::optional(FileSizeMB(FBackupFile)) : std::nullopt;
    if (sizeMB) FRecord.size = QFileInfo(FBackupFile).size();
    if (!IsUncPath(FBackupFolder)) {
        Progress(80);
    } else if (BackupSpaceShort(sizeMB, FFreeSpaceMB)) {
        Status(QStringLiteral("备份空间不足"));
    } else {
        // The backup's destination is the file the server already wrote, so
        // there is nothing to move: the gauge only walks the steps.
        Progress(40);
        Progress(50);
        Progress(70);
    }
    VerifyBackup(query);
}

void BackupWorker::VerifyBackup(QSqlQuery& query) {
    Status(VerifyingText());
    // Two backups within one minute share a file name, and the second is
    // appended to the first as a set of its own: the one to read back is the
    // newest set of the database, which the server names.
    const SetLookup set =
        FindNewestSet(query.driver(), FBackupFile, FDatabase, &FCancel, FSilenceSeconds);
    if (set.position == 0) {
        Refused(set.refusal, 1);
        return;
    }
    FRecord.position = set.position;
    FRecord.serverFinished = set.set.finishDate;
    // The server's size of the set, where this machine cannot see the file.
    if (FRecord.size < 0 && !set.set.size.isEmpty()) FRecord.size = set.set.size.toLongLong();
    const std::optional<QString> refusal =
        RunSqlTextOrRefusal(VerifyStatement(FBackupFile, set.position, FRecord.serverChecksums),
                            query, &FCancel, FSilenceSeconds);
    if (refusal)
        Refused(*refusal, set.position);
    else
        FRecord.proof = BackupProof::Proven;
}

void BackupWorker::Refused(const QString& refusal, int position) {
    FRefusal = refusal;
    FSetAside = SetAsideNote(position);
    FRecord.proof = BackupProof::Refused;
    FRecord.reason = refusal + FSetAside;
}

QString BackupWorker::SetAsideNote(int position) const {
    // A failed backup must not keep a backup's name, or a later --keep counts
    // it as proven. A file that already held proven sets keeps its name for
    // them; only the set this run wrote is named as bad.
    if (position > 1)
        return QStringLiteral("；校验失败的是该文件的第 %1 个备份集，文件中较早的备份集不受影响")
            .arg(position);
    return QStringLiteral("；") + SetAsideFailedBackup(FBackupFile);
}
