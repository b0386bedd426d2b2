#include "UnattendedBackup.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

#include "AccessBackupName.h"
#include "AccessCopy.h"
#include "BackupProofTexts.h"
#include "BackupRetention.h"
#include "BackupWorker.h"
#include "FunctionUnit.h"
#include "RestoreRules.h"
#include "ServerBackupRetention.h"
#include "ServerProgress.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "SettingsKeys.h"
#include "StartupRules.h"
#include "StoredPassword.h"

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

// A line in log/backup.log; one that cannot be written is said on err, so
// the timer's journal keeps what the log could not.
void Log(const QString& programFolder, const QString& backupFile, UnattendedLogEntry entry,
         const QString& text, QTextStream& err) {
    const Outcome logged = AppendRestoreLog(
        programFolder, UnattendedLogLine(QDateTime::currentDateTime(), backupFile, entry, text));
    if (!logged.ok()) err << logged.reason() << Qt::endl;
}

void Say(QTextStream& stream, const QString& line) {
    stream << line << Qt::endl;
}

// The Access copy's view on a terminal: each step a line on out as it comes,
// the end kept for the closing report. The copy runs on this thread.
class TerminalAccessCopyView : public AccessCopyView {
  public:
    explicit TerminalAccessCopyView(QTextStream& out) : FOut(out) {}

    void stepReached(int percent) override { Say(FOut, BackupRunningText(percent)); }
    void copyWritten(const QString&) override { Say(FOut, VerifyingText()); }
    void copyFinished(bool succeeded, const QString& detail) override {
        FSucceeded = succeeded;
        FClosingText = AccessCopyClosingText(AccessCopyKind::Backup, succeeded, detail);
    }

    bool succeeded() const { return FSucceeded; }
    const QString& closingText() const { return FClosingText; }

  private:
    QTextStream& FOut;
    bool FSucceeded = false;
    QString FClosingText;
};

// The Access copy with its check, as the window runs it. Returns the backup
// file for a proven copy, empty after a failure (said on err).
QString BackupAccess(const QString& programFolder, const QString& folder, QTextStream& out,
                     QTextStream& err) {
    const QString backupFile = AccessBackupFileName(folder, QDateTime::currentDateTime());
    Say(out, PreparingBackupText());
    TerminalAccessCopyView view(out);
    RunAccessCopy(AccessCopyKind::Backup, AccessDataFilePath(programFolder), backupFile, QString(),
                  view);
    const QString result = view.closingText();
    Say(view.succeeded() ? out : err,
        view.succeeded() ? result + QStringLiteral(" ") + backupFile : result);
    Log(programFolder, backupFile,
        view.succeeded() ? UnattendedLogEntry::Succeeded : UnattendedLogEntry::Failed, result, err);
    return view.succeeded() ? backupFile : QString();
}

// The backup worker's view on a terminal: each status text a line on out as
// it comes, the outcome kept for the closing report. Called on the worker,
// read on this thread once the worker has gone.
class TerminalBackupView : public BackupView {
  public:
    explicit TerminalBackupView(QTextStream& out) : FOut(out) {}

    void showStatus(const QString& text) override {
        const std::lock_guard lock(FLock);
        Say(FOut, text);
    }
    void showProgress(int) override {}
    void backupEnded(const Outcome& outcome) override {
        const std::lock_guard lock(FLock);
        FOutcome = outcome;
    }

    Outcome outcome() const {
        const std::lock_guard lock(FLock);
        return FOutcome;
    }

  private:
    mutable std::mutex FLock;
    QTextStream& FOut;
    Outcome FOutcome = Failure(QStringLiteral("备份没有结束"));
};

// The SQL Server backup through the worker the window runs, followed on the
// terminal. Returns the backup file for a proven backup, empty after a
// failure (said on err).
QString BackupSqlServer(const QString& programFolder, const StartupSettings& startup,
                        int stallSeconds, QTextStream& out, QTextStream& err) {
    auto view = std::make_shared<TerminalBackupView>(out);
    auto* worker = new BackupWorker(view, startup.login.DBServer, startup.login.DBUser,
                                    startup.login.DBPassword, QString::fromUtf16(kDatabaseName),
                                    startup.sqlBackupFolder);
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
    const Outcome outcome = view->outcome();
    if (!outcome.ok()) Say(err, outcome.reason());
    Log(programFolder, backupFile,
        outcome.ok() ? UnattendedLogEntry::Succeeded : UnattendedLogEntry::Failed,
        outcome.ok() ? BackupWrittenText(backupFile, VerifiedEnding()) : outcome.reason(), err);
    return outcome.ok() ? backupFile : QString();
}

// Deletes all but the keep newest own backups beside backupFile, which this
// run made and which stays, through deleteBeyond (which gives the paths it
// deleted, or throws why it could not); each deletion is said on out and
// logged, a failure said on err and logged, and returned.
Outcome KeepNewest(const QString& programFolder, const QString& backupFile, int keep,
                   const std::function<QStringList()>& deleteBeyond, QTextStream& out,
                   QTextStream& err) {
    QString why;
    try {
        for (const QString& deleted : deleteBeyond()) {
            Say(out, QStringLiteral("已删除旧备份：") + deleted);
            Log(programFolder, deleted, UnattendedLogEntry::Deleted,
                QStringLiteral("已删除旧备份（--keep %1）").arg(keep), err);
        }
        return {};
    } catch (const DatabaseRoutineError& error) {
        why = error.message();
    } catch (const std::exception& error) {
        why = QString::fromLocal8Bit(error.what());
    }
    const QString reason = QStringLiteral("删除旧备份失败：") + why;
    Say(err, reason);
    Log(programFolder, backupFile, UnattendedLogEntry::Failed, reason, err);
    return Failure(reason);
}

// Says why the run cannot start on err and in the log.
int NotPossible(const QString& programFolder, const QString& reason, QTextStream& err) {
    Say(err, reason);
    Log(programFolder, QString(), UnattendedLogEntry::Failed, reason, err);
    return kBackupNotPossible;
}

}  // namespace

int RunUnattendedBackup(const QString& programFolder, int keep, QTextStream& out, QTextStream& err,
                        int stallSeconds) {
    UnattendedBackupPlan plan;
    StartupSettings startup;
    try {
        SettingsFile settings(SettingsFile::pathInFolder(programFolder));
        // A file too large is not read at all: every key would read as unset,
        // and the folder would be blamed for it.
        if (isSettingsFileTooLarge(settings.fileName()))
            return NotPossible(
                programFolder,
                settingsFileTooLargeText() + QStringLiteral("无法备份：") + settings.fileName(),
                err);
        plan = ReadUnattendedBackupPlan(settings);
        startup = ReadStartupSettings(settings);
        settings.release();
    } catch (const std::exception& error) {
        return NotPossible(programFolder, QString::fromLocal8Bit(error.what()), err);
    }
    // A login with a password that is not the stored one would only fail
    // with the server's words, which blame the login.
    if (!startup.storedPassword.ok())
        return NotPossible(
            programFolder,
            startup.storedPassword.reason() + QStringLiteral("（MySet.ini 的 QV_DBSET/QV_PW）"),
            err);
    if (plan.folder.isEmpty())
        return NotPossible(
            programFolder,
            plan.sqlServer
                ? QStringLiteral("数据库备份路径不能为空！（MySet.ini 的 DBBak/SQLBakPath）")
                : AccessPathEmptyText() + QStringLiteral("（MySet.ini 的 DBBak/ACCBakPath）"),
            err);
    const QString backupFile = plan.sqlServer
                                   ? BackupSqlServer(programFolder, startup, stallSeconds, out, err)
                                   : BackupAccess(programFolder, plan.folder, out, err);
    if (backupFile.isEmpty()) return kBackupFailed;
    if (keep < 1) return kBackupProven;
    // The server wrote a SQL Server backup into its own folder: where this
    // machine does not see the file there, the server tidies it.
    const bool onServer = plan.sqlServer && !QFileInfo::exists(backupFile);
    const BackupKind kind = plan.sqlServer ? BackupKind::SqlServer : BackupKind::Access;
    const Outcome kept = KeepNewest(
        programFolder, backupFile, keep,
        [&]() -> QStringList {
            if (onServer) return DeleteServerBackupsBeyondNewest(startup.login, backupFile, keep);
            const QFileInfo made(backupFile);
            QStringList deleted;
            for (const QString& name :
                 DeleteBackupsBeyondNewest(made.absolutePath(), kind, keep, made.fileName(),
                                           QDateTime::currentDateTime()))
                deleted << QDir(made.absolutePath()).filePath(name);
            return deleted;
        },
        out, err);
    return kept.ok() ? kBackupProven : kBackupFailed;
}

namespace {
QString EntryWord(UnattendedLogEntry entry) {
    switch (entry) {
        case UnattendedLogEntry::Succeeded:
            return QStringLiteral("定时备份成功：");
        case UnattendedLogEntry::Failed:
            return QStringLiteral("定时备份失败：");
        case UnattendedLogEntry::Deleted:
            return QStringLiteral("定时备份：");
    }
    return {};
}
}  // namespace

QString UnattendedLogLine(const QDateTime& when, const QString& file, UnattendedLogEntry entry,
                          const QString& text) {
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + '\t' +
           QString::fromUtf16(kDatabaseName) + '\t' + WithControlsAsBlanks(file) + '\t' +
           WithControlsAsBlanks(EntryWord(entry) + text);
}

std::optional<QString> FailedUnattendedBackup(const QString& logLine) {
    const QStringList fields = logLine.split(u'\t');
    if (fields.size() != 4) return std::nullopt;
    const QString failed = EntryWord(UnattendedLogEntry::Failed);
    if (!fields[3].startsWith(failed)) return std::nullopt;
    QString text =
        QStringLiteral("上次定时备份（%1）失败：").arg(fields[0]) + fields[3].mid(failed.size());
    if (!fields[2].isEmpty()) text += QStringLiteral("（") + fields[2] + QStringLiteral("）");
    return text;
}
