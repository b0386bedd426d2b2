#include "UnattendedBackup.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <exception>
#include <memory>
#include <mutex>

#include "AccessBackupName.h"
#include "AccessCopy.h"
#include "BackupDoneThreadUnit.h"
#include "BackupProofTexts.h"
#include "BackupRetention.h"
#include "FunctionUnit.h"
#include "RestoreRules.h"
#include "ServerBackupRetention.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "StartupRules.h"

UnattendedBackupPlan ReadUnattendedBackupPlan(const SettingsFile& settings) {
    const StartupSettings startup = ReadStartupSettings(settings);
    UnattendedBackupPlan plan;
    plan.sqlServer = startup.loadSqlServer;
    // Start-up reads the backup folders only for SQL Server; the Access folder
    // is the one the window saved either way.
    plan.folder =
        plan.sqlServer ? startup.sqlBackupFolder : settings.readText(kAccBakPath, QString());
    return plan;
}

namespace {

QString BackupLogLine(const QString& backupFile, const QString& result) {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + '\t' +
           QString::fromUtf16(kDatabaseName) + '\t' + backupFile + '\t' + result;
}

void Say(QTextStream& stream, const QString& line) {
    stream << line << Qt::endl;
}

// The Access copy with its check. Returns the backup file for a proven copy,
// empty after a failure (said on err).
QString BackupAccess(const QString& programFolder, const QString& folder, QTextStream& out,
                     QTextStream& err) {
    const QString backupFile = AccessBackupFileName(folder, QDateTime::currentDateTime());
    Say(out, QStringLiteral("准备备份"));
    QString result;
    bool proven = false;
    try {
        const QString mismatch = BackupAccessFile(
            AccessDataFilePath(programFolder), backupFile,
            [&](int percent) { Say(out, QStringLiteral("备份进行中... %1%").arg(percent)); },
            [&] { Say(out, QStringLiteral("正在校验备份文件...")); });
        proven = mismatch.isEmpty();
        result = QStringLiteral("数据库备份成功！") + VerifiedEnding();
        if (!proven) result = QStringLiteral("数据库备份失败！") + VerifyFailedEnding(mismatch);
    } catch (const std::exception& error) {
        result = QStringLiteral("数据库备份失败！") + QString::fromLocal8Bit(error.what());
    }
    Say(proven ? out : err, proven ? result + QStringLiteral(" ") + backupFile : result);
    AppendRestoreLog(programFolder, BackupLogLine(backupFile, result));
    return proven ? backupFile : QString();
}

// The backup worker's view on a terminal: each status text a line on out as
// it comes, the last one and the result kept for the closing report. Called
// on the worker, read on this thread once the worker has gone.
class TerminalBackupView : public BackupView {
  public:
    explicit TerminalBackupView(QTextStream& out) : FOut(out) {}

    void showStatus(const QString& text) override {
        const std::lock_guard lock(FLock);
        FLastStatus = text;
        Say(FOut, text);
    }
    void showProgress(int) override {}
    void backupEnded(bool proven) override {
        const std::lock_guard lock(FLock);
        FProven = proven;
    }

    QString lastStatus() const {
        const std::lock_guard lock(FLock);
        return FLastStatus;
    }
    bool proven() const {
        const std::lock_guard lock(FLock);
        return FProven;
    }

  private:
    mutable std::mutex FLock;
    QTextStream& FOut;
    QString FLastStatus;
    bool FProven = false;
};

// The SQL Server backup through the worker the window runs, followed on the
// terminal. Returns the backup file for a proven backup, empty after a
// failure (said on err).
QString BackupSqlServer(const QString& programFolder, const StartupSettings& startup,
                        int stallSeconds, QTextStream& out, QTextStream& err) {
    auto view = std::make_shared<TerminalBackupView>(out);
    auto* worker = new TBackupDoneThread(
        view, startup.login.DBServer, startup.login.DBUser, startup.login.DBPassword,
        QString::fromUtf16(kDatabaseName), startup.sqlBackupFolder);
    // Nobody watches a nightly run: a server that stops answering must not
    // hold it until the next one starts.
    worker->setSilenceBound(stallSeconds);
    const QString backupFile = worker->backupFile();
    // The worker frees itself through this thread's event loop, which turns
    // until it has gone.
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    const QString lastStatus = view->lastStatus();
    if (!view->proven()) Say(err, lastStatus);
    AppendRestoreLog(programFolder, BackupLogLine(backupFile, lastStatus));
    return view->proven() ? backupFile : QString();
}

// Deletes all but the keep newest own backups beside backupFile; false (said
// on err) when that failed.
bool KeepNewest(const QString& backupFile, BackupKind kind, int keep, QTextStream& out,
                QTextStream& err) {
    const QString folder = QFileInfo(backupFile).absolutePath();
    try {
        for (const QString& name : DeleteBackupsBeyondNewest(folder, kind, keep))
            Say(out, QStringLiteral("已删除旧备份：") + QDir(folder).filePath(name));
        return true;
    } catch (const std::exception& error) {
        Say(err, QStringLiteral("删除旧备份失败：") + QString::fromLocal8Bit(error.what()));
        return false;
    }
}

// The same for a folder only the server sees, done by the server.
bool KeepNewestOnServer(const SqlServerLogin& login, const QString& backupFile, int keep,
                        QTextStream& out, QTextStream& err) {
    try {
        for (const QString& file : DeleteServerBackupsBeyondNewest(login, backupFile, keep))
            Say(out, QStringLiteral("已删除旧备份：") + file);
        return true;
    } catch (const DatabaseRoutineError& error) {
        Say(err, QStringLiteral("删除旧备份失败：") + error.message());
        return false;
    }
}

}  // namespace

int RunUnattendedBackup(const QString& programFolder, int keep, QTextStream& out,
                        QTextStream& err, int stallSeconds) {
    UnattendedBackupPlan plan;
    StartupSettings startup;
    try {
        SettingsFile settings(SettingsFile::pathInFolder(programFolder));
        plan = ReadUnattendedBackupPlan(settings);
        startup = ReadStartupSettings(settings);
        settings.release();
    } catch (const std::exception& error) {
        Say(err, QString::fromLocal8Bit(error.what()));
        return kBackupNotPossible;
    }
    if (plan.folder.isEmpty()) {
        Say(err, plan.sqlServer
                     ? QStringLiteral("数据库备份路径不能为空！（MySet.ini 的 DBBak/SQLBakPath）")
                     : QStringLiteral("备份到路径不能为空！（MySet.ini 的 DBBak/ACCBakPath）"));
        return kBackupNotPossible;
    }
    const QString backupFile = plan.sqlServer
                                   ? BackupSqlServer(programFolder, startup, stallSeconds, out, err)
                                   : BackupAccess(programFolder, plan.folder, out, err);
    if (backupFile.isEmpty()) return kBackupFailed;
    if (keep < 1) return kBackupProven;
    // The server wrote a SQL Server backup into its own folder: where this
    // machine does not see the file there, the server tidies it.
    if (plan.sqlServer && !QFileInfo::exists(backupFile))
        return KeepNewestOnServer(startup.login, backupFile, keep, out, err) ? kBackupProven
                                                                             : kBackupFailed;
    const BackupKind kind = plan.sqlServer ? BackupKind::SqlServer : BackupKind::Access;
    return KeepNewest(backupFile, kind, keep, out, err) ? kBackupProven : kBackupFailed;
}
