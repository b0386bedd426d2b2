#include "BackupDoneThreadUnit.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <optional>

#include "BackupProofTexts.h"
#include "BackupRules.h"
#include "FunctionUnit.h"
#include "ProofStatements.h"
#include "ServerPaths.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

TBackupDoneThread::TBackupDoneThread(std::shared_ptr<BackupView> view, const QString& server,
                                     const QString& user, const QString& password,
                                     const QString& database, const QString& backupFolder,
                                     double freeSpaceMB)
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

void TBackupDoneThread::Execute() {
    Status(QStringLiteral("准备备份"));
    bool proven = false;
    try {
        const std::optional<QString> ending = RunBackup();
        Progress(100);
        if (ending) {
            Status(QStringLiteral("备份结束，备份文件保存在：") + FBackupFile + *ending);
            proven = *ending == VerifiedEnding();
        }
    } catch (const std::exception& error) {
        // The run ends here with the gauge where it was; the pane says why.
        const auto* routineError = dynamic_cast<const DatabaseRoutineError*>(&error);
        Status(QStringLiteral("备份失败：") +
               (routineError ? routineError->message() : QString::fromUtf8(error.what())));
    }
    FView->backupEnded(proven);
}

void TBackupDoneThread::OnServerMessage(int number, const QString& text) {
    const std::optional<int> percent = ProgressPercent(number, text);
    if (!percent) return;
    Status(BackupRunningText(*percent));
    Progress(BackupGaugeWhileRunning(*percent));
}

std::optional<QString> TBackupDoneThread::RunBackup() {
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
    RunSqlText(ProvenBackupStatement(FDatabase, FBackupFile, checksum), SqlTextMode::RunToEnd,
               query, &FCancel,
               [this](int number, const QString& text) { OnServerMessage(number, text); });
    // The server wrote the file; it is found here only when this machine sees
    // the same folder (the server runs here, or the folder is a shared one).
    if (!QFileInfo::exists(FBackupFile)) {
        Status(QStringLiteral("备份失败"));
        return std::nullopt;
    }
    Progress(30);
    const double sizeMB = FileSizeMB(FBackupFile);
    if (!IsUncPath(FBackupFolder)) {
        Progress(80);
    } else if (sizeMB > FFreeSpaceMB) {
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

QString TBackupDoneThread::VerifyBackup(QSqlQuery& query, bool checksum) {
    Status(QStringLiteral("正在校验备份文件..."));
    const std::optional<QString> refusal =
        RunSqlTextOrRefusal(VerifyStatement(FBackupFile, checksum), query, &FCancel);
    return refusal ? VerifyFailedEnding(*refusal) : VerifiedEnding();
}
