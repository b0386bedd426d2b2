#include "BackupDoneThreadUnit.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSqlQuery>
#include <optional>

#include "BackupRules.h"
#include "FunctionUnit.h"
#include "ServerPaths.h"
#include "Synchronize.h"
#include "ThreadSqlConnection.h"

TBackupDoneThread::TBackupDoneThread(QLabel* statusPane, QProgressBar* gauge, const QString& server,
                                     const QString& user, const QString& password,
                                     const QString& database, const QString& backupFolder,
                                     double freeSpaceMB)
    : FGauge(gauge),
      FStatusPane(statusPane),
      FServer(server),
      FUser(user),
      FPassword(password),
      FDatabase(database),
      FBackupFolder(WithTrailingSeparator(backupFolder)),
      FFreeSpaceMB(freeSpaceMB) {
    const QDateTime start = QDateTime::currentDateTime();
    FStamp = BackupStamp(start);
    FBackupFile = BackupFilePath(backupFolder, database, start);
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TBackupDoneThread::ShowStatus() {
    if (FStatusPane) FStatusPane->setText(FStatusText);
}

void TBackupDoneThread::ShowProgress() {
    if (FGauge) FGauge->setValue(FProgress);
}

void TBackupDoneThread::Status(const QString& text) {
    FStatusText = text;
    Synchronize([this] { ShowStatus(); });
}

void TBackupDoneThread::Progress(int value) {
    FProgress = value;
    Synchronize([this] { ShowProgress(); });
}

void TBackupDoneThread::Execute() {
    Status(QStringLiteral("准备备份"));
    try {
        const bool found = RunBackup();
        Progress(100);
        if (found) Status(QStringLiteral("备份结束，备份文件保存在：") + FBackupFile);
    } catch (const std::exception& error) {
        // The run ends here with the gauge where it was; the pane says why.
        const auto* routineError = dynamic_cast<const DatabaseRoutineError*>(&error);
        Status(QStringLiteral("备份失败：") +
               (routineError ? routineError->message() : QString::fromUtf8(error.what())));
    }
}

bool TBackupDoneThread::RunBackup() {
    // Declared before the query so the query goes first: a connection is
    // removed only when nothing uses it, on the thread that made it.
    ThreadSqlConnection connection;
    SetSqlServerConnection(FPassword, FUser, FServer, FDatabase, connection.database());
    Progress(10);
    QSqlQuery query(connection.database());
    Status(QStringLiteral("备份进行中..."));
    OpenSqlServerConnection(connection.database());
    RunSqlText(BackupStatement(FDatabase, FBackupFile), 1, query, &FCancel);
    Progress(20);
    // The server wrote the file; it is found here only when this machine sees
    // the same folder (the server runs here, or the folder is a shared one).
    if (!QFileInfo::exists(FBackupFile)) {
        Status(QStringLiteral("备份失败"));
        return false;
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
    return true;
}
