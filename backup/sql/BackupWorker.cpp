#include "BackupWorker.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <optional>

#include "BackupProofTexts.h"
#include "BackupRules.h"
#include "BackupSets.h"
#include "FailedBackup.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "ServerPaths.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

BackupWorker::BackupWorker(std::shared_ptr<BackupView> view, const QString& server,
                           const QString& user, const QString& password, const QString& database,
                           const QString& backupFolder, std::optional<double> freeSpaceMB)
    : FView(std::move(view)),
      FServer(server),
      FUser(user),
      FPassword(password),
      FDatabase(database),
      FBackupFolder(backupFolder),
      FFreeSpaceMB(freeSpaceMB),
      FBackupFile(BackupFilePath(backupFolder, database, QDateTime::currentDateTime())) {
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

void BackupWorker::Execute() {
    Status(PreparingBackupText());
    const Outcome outcome = Backup();
    FView->backupEnded(outcome);
}

Outcome BackupWorker::Backup() {
    QString failure;
    try {
        const QString ending = RunBackup();
        Progress(100);
        const QString written = BackupWrittenText(FBackupFile, ending);
        Status(written);
        return ending == VerifiedEnding() ? Outcome() : Failure(written);
    } catch (const ServerSilent&) {
        failure = SilenceText(FSilenceSeconds);
    } catch (const DatabaseRoutineError& error) {
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromLocal8Bit(error.what());
    }
    // The run ends here with the gauge where it was; the pane says why.
    const QString failed = QStringLiteral("备份失败：") + failure;
    Status(failed);
    return Failure(failed);
}

void BackupWorker::OnServerMessage(int number, const QString& text) {
    const std::optional<int> percent = ProgressPercent(number, text);
    if (!percent) return;
    Status(BackupRunningText(*percent));
    Progress(BackupGaugeWhileRunning(*percent));
}

QString BackupWorker::RunBackup() {
    // Declared before the query so the query goes first: a connection is
    // removed only when nothing uses it, on the thread that made it.
    ThreadSqlConnection connection;
    SetSqlServerConnection(FPassword, FUser, FServer, FDatabase, connection.database());
    Progress(10);
    QSqlQuery query(connection.database());
    Status(QStringLiteral("备份进行中..."));
    OpenSqlServerConnection(connection.database());
    // Page checksums in the backup, and their check when it is read back,
    // exist from version 9 on; an older server refuses the word.
    const bool checksum = ServerKnowsChecksum(
        ServerMajorVersion(FirstRowText(connection.database().driver(), ProductVersionQuery(),
                                        QStringLiteral("ProductVersion"), kVersionQuerySeconds)));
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
    return VerifyBackup(query, checksum);
}

QString BackupWorker::VerifyBackup(QSqlQuery& query, bool checksum) {
    Status(VerifyingText());
    // Two backups within one minute share a file name, and the second is
    // appended to the first as a set of its own: the one to read back is the
    // newest set of the database, which the server names.
    const SetLookup set =
        FindNewestSet(query.driver(), FBackupFile, FDatabase, &FCancel, FSilenceSeconds);
    if (set.position == 0) return VerifyFailedEnding(set.refusal) + SetAsideNote(1);
    const std::optional<QString> refusal = RunSqlTextOrRefusal(
        VerifyStatement(FBackupFile, set.position, checksum), query, &FCancel, FSilenceSeconds);
    return refusal ? VerifyFailedEnding(*refusal) + SetAsideNote(set.position) : VerifiedEnding();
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
