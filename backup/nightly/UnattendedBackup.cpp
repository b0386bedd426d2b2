#include "UnattendedBackup.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

#include "AccessCopy.h"
#include "BackupCatalogue.h"
#include "BackupFolderSettings.h"
#include "BackupLog.h"
#include "BackupNames.h"
#include "BackupProofTexts.h"
#include "BackupRetention.h"
#include "BackupSets.h"
#include "BackupWorker.h"
#include "CataloguedAccessCopy.h"
#include "DatabaseRoutines.h"
#include "KeepNewestBackups.h"
#include "SecondCopyRun.h"
#include "ServerBackupRetention.h"
#include "ServerProgress.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "SettingsKeys.h"
#include "StartupRules.h"
#include "StoredPassword.h"

UnattendedBackupPlan ReadUnattendedBackupPlan(const SettingsReader& settings) {
    UnattendedBackupPlan plan;
    plan.startup = ReadStartupSettings(settings);
    plan.sqlServer = plan.startup.loadSqlServer;
    // Start-up reads the backup folders only for SQL Server; the Access folder
    // is the one the window saved either way.
    plan.folder =
        plan.sqlServer ? plan.startup.sqlBackupFolder : settings.readText(kAccBakPath, QString());
    plan.secondCopy = ReadSecondCopySettings(settings);
    return plan;
}

namespace {

// A line in log/backup.log; one that cannot be written is said on err, so
// the timer's journal keeps what the log could not.
void Log(const QString& programFolder, const QString& backupFile, BackupLogEntry entry,
         const QString& text, QTextStream& err) {
    const Outcome logged = AppendBackupLogLine(
        programFolder,
        {QDateTime::currentDateTime(), QString::fromUtf16(kDatabaseName), backupFile, entry, text});
    if (!logged.ok()) err << logged.reason() << Qt::endl;
}

void Say(QTextStream& stream, const QString& line) {
    stream << line << Qt::endl;
}

// What a night's backup came to: its file when proven (empty otherwise), and
// its catalogue row when the catalogue took it, for what comes after.
struct NightBackup {
    QString file;
    std::optional<CatalogueEntry> row;
};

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

    void backupRecorded(const CatalogueEntry& row) override { FRecorded = row; }

    bool succeeded() const { return FSucceeded; }
    const QString& closingText() const { return FClosingText; }
    const std::optional<CatalogueEntry>& recorded() const { return FRecorded; }

  private:
    QTextStream& FOut;
    bool FSucceeded = false;
    QString FClosingText;
    std::optional<CatalogueEntry> FRecorded;
};

// The Access copy with its check, as the window runs it; a failure is said
// on err.
NightBackup BackupAccess(const QString& programFolder, const QString& folder, QTextStream& out,
                         QTextStream& err) {
    const QString backupFile = AccessBackupFileName(folder, QDateTime::currentDateTime());
    Say(out, PreparingBackupText());
    auto terminal = std::make_shared<TerminalAccessCopyView>(out);
    CataloguedAccessCopyView view(terminal, programFolder, BackupRunner::Nightly,
                                  AccessCopyKind::Backup, backupFile);
    RunAccessCopy(AccessCopyKind::Backup, AccessDataFilePath(programFolder), backupFile, QString(),
                  view);
    const TerminalAccessCopyView& ended = *terminal;
    const QString result = ended.closingText();
    Say(ended.succeeded() ? out : err,
        ended.succeeded() ? result + QStringLiteral(" ") + backupFile : result);
    Log(programFolder, backupFile,
        ended.succeeded() ? BackupLogEntry::NightlySucceeded : BackupLogEntry::NightlyFailed,
        result, err);
    if (!ended.succeeded()) return {};
    return {backupFile, ended.recorded()};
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
    void backupRecorded(const CatalogueEntry& row) override {
        const std::lock_guard lock(FLock);
        FRecorded = row;
    }
    void backupEnded(const Outcome& outcome, const QString& closingText) override {
        const std::lock_guard lock(FLock);
        FOutcome = outcome;
        FClosingText = closingText;
    }

    Outcome outcome() const {
        const std::lock_guard lock(FLock);
        return FOutcome;
    }
    QString closingText() const {
        const std::lock_guard lock(FLock);
        return FClosingText;
    }
    std::optional<CatalogueEntry> recorded() const {
        const std::lock_guard lock(FLock);
        return FRecorded;
    }

  private:
    mutable std::mutex FLock;
    QTextStream& FOut;
    Outcome FOutcome = Failure(QStringLiteral("备份没有结束"));
    QString FClosingText;
    std::optional<CatalogueEntry> FRecorded;
};

// The SQL Server backup through the worker the window runs, followed on the
// terminal; a failure is said on err.
NightBackup BackupSqlServer(const QString& programFolder, const StartupSettings& startup,
                            int stallSeconds, QTextStream& out, QTextStream& err) {
    auto view = std::make_shared<TerminalBackupView>(out);
    auto* worker = new BackupWorker(view, startup.login, QString::fromUtf16(kDatabaseName),
                                    startup.sqlBackupFolder);
    // Nobody watches a nightly run: a server that stops answering must not
    // hold it until the next one starts.
    worker->setSilenceBound(stallSeconds);
    worker->setCatalogue(programFolder, BackupRunner::Nightly);
    const QString backupFile = worker->backupFile();
    // The worker frees itself through this thread's event loop, which turns
    // until it has gone.
    QEventLoop loop;
    QObject::connect(worker, &QObject::destroyed, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec();
    const Outcome outcome = view->outcome();
    if (!outcome.ok()) Say(err, view->closingText());
    Log(programFolder, backupFile,
        outcome.ok() ? BackupLogEntry::NightlySucceeded : BackupLogEntry::NightlyFailed,
        view->closingText(), err);
    if (!outcome.ok()) return {};
    return {backupFile, view->recorded()};
}

// Deletes the proven backups beyond the keep newest in the folder of
// backupFile, which this run made and which stays, by the catalogue's rule;
// what it did and found is said on out and logged, a failure said on err,
// logged and returned.
Outcome KeepNewest(const QString& programFolder, const RetentionReport& report, int keep,
                   const QString& backupFile, QTextStream& out, QTextStream& err) {
    for (const QString& gone : report.foundGone) {
        const QString text = QStringLiteral("备份目录中的备份已不在原处，不再计入：") + gone;
        Say(out, text);
        Log(programFolder, gone, BackupLogEntry::NightlyNote, text, err);
    }
    for (const QString& unknown : report.unknown) {
        Say(out, UnknownBackupLeftText(unknown));
        Log(programFolder, unknown, BackupLogEntry::NightlyNote, UnknownBackupLeftText(unknown),
            err);
    }
    for (const QString& deleted : report.deleted) {
        Say(out, QStringLiteral("已删除旧备份：") + deleted);
        Log(programFolder, deleted, BackupLogEntry::NightlyNote,
            QStringLiteral("已删除旧备份（--keep %1）").arg(keep), err);
    }
    if (report.outcome.ok()) return {};
    const QString reason = QStringLiteral("删除旧备份失败：") + report.outcome.reason();
    Say(err, reason);
    Log(programFolder, backupFile, BackupLogEntry::NightlyFailed, reason, err);
    return Failure(reason);
}

// --keep on the second target after copy was proven there: each deletion
// and each copy found gone said on out and logged, a failure said on err.
void TidySecondTarget(const QString& programFolder, const SecondCopySettings& settings,
                      const SecondCopyEntry& copy, int keep, QTextStream& out, QTextStream& err) {
    SecondCopyRetention report;
    try {
        const Result<SecondCopyPlan> plan = PlanSecondCopy(settings, programFolder);
        if (plan.ok())
            report = KeepNewestSecondCopies(BackupCatalogue(programFolder), plan.value(), keep,
                                            copy, QDateTime::currentDateTime());
        else
            report.outcome = plan.outcome();
    } catch (const std::exception& error) {
        report.outcome = Failure(QString::fromLocal8Bit(error.what()));
    }
    for (const QString& gone : report.foundGone) {
        const QString note = QStringLiteral("第二份位置中的副本已不在，不再计入：") + gone;
        Say(out, note);
        Log(programFolder, gone, BackupLogEntry::NightlyNote, note, err);
    }
    for (const QString& deleted : report.deleted) {
        Say(out, QStringLiteral("已删除第二份位置中的旧副本：") + deleted);
        Log(programFolder, deleted, BackupLogEntry::NightlyNote,
            QStringLiteral("已删除第二份位置中的旧副本（--keep %1）").arg(keep), err);
    }
    if (report.outcome.ok()) return;
    const QString reason =
        QStringLiteral("删除第二份位置中的旧副本失败：") + report.outcome.reason();
    Say(err, reason);
    Log(programFolder, copy.location, BackupLogEntry::NightlyNote, reason, err);
}

// The second copy of the backup just proven, its progress on out in steps of
// ten, its end said on out or err and logged; then, when it is proven and
// keep > 0, the retention on its target. Returns whether the copy was proven
// (a failed retention there is said, and is not a failed copy).
bool SecondCopy(const QString& programFolder, const SecondCopySettings& settings,
                const NightBackup& made, int keep, QTextStream& out, QTextStream& err) {
    const QString& backupFile = made.file;
    const Result<CatalogueEntry> backup = BackupToCopy(made.row, backupFile);
    if (!backup.ok()) {
        const QString text = QStringLiteral("第二份备份失败：") + backup.reason();
        Say(err, text);
        Log(programFolder, backupFile, BackupLogEntry::NightlyNote, text, err);
        return false;
    }
    int shown = -1;
    const SecondCopyEntry copy =
        MakeSecondCopy(programFolder, settings, backup.value(), [&](qint64 done, qint64 total) {
            const int percent = total > 0 ? int(done * 10 / total) * 10 : 0;
            if (percent == shown) return;
            shown = percent;
            Say(out, SecondCopyProgressText(percent));
        });
    const QString text = SecondCopyEndText(copy);
    Say(copy.isProven() ? out : err, text);
    Log(programFolder, backupFile, BackupLogEntry::NightlyNote, text, err);
    // A copy the catalogue could not take is left out of the retention.
    if (copy.isProven() && keep >= 1 && copy.id != 0)
        TidySecondTarget(programFolder, settings, copy, keep, out, err);
    return copy.isProven();
}

// Says why the run cannot start on err, in the log and in the catalogue, so
// the window's next start and "--list" show the night that made no backup.
int NotPossible(const QString& programFolder, bool sqlServer, const QString& reason,
                QTextStream& err) {
    Say(err, reason);
    Log(programFolder, QString(), BackupLogEntry::NightlyFailed, reason, err);
    CatalogueEntry night;
    night.mode = sqlServer ? BackupMode::SqlServer : BackupMode::Access;
    night.database = QString::fromUtf16(kDatabaseName);
    night.started = night.finished = QDateTime::currentDateTime();
    night.proof = BackupProof::Failed;
    night.reason = reason;
    night.runner = BackupRunner::Nightly;
    const Result<qint64> recorded = BackupCatalogue(programFolder).record(night);
    if (!recorded.ok()) {
        Say(err, recorded.reason());
        Log(programFolder, QString(), BackupLogEntry::NightlyFailed, recorded.reason(), err);
    }
    return kBackupNotPossible;
}

}  // namespace

int RunUnattendedBackup(const QString& programFolder, int keep, QTextStream& out, QTextStream& err,
                        int stallSeconds) {
    UnattendedBackupPlan plan;
    try {
        const SettingsFile file(SettingsFile::pathInFolder(programFolder));
        // A file too large is not read at all: every key would read as unset,
        // and the folder would be blamed for it.
        if (isSettingsFileTooLarge(file.fileName()))
            return NotPossible(
                programFolder, false,
                settingsFileTooLargeText() + QStringLiteral("无法备份：") + file.fileName(), err);
        plan = ReadUnattendedBackupPlan(SettingsSnapshot(file));
    } catch (const std::exception& error) {
        return NotPossible(programFolder, false, QString::fromLocal8Bit(error.what()), err);
    }
    const StartupSettings& startup = plan.startup;
    // A login with a password that is not the stored one would only fail
    // with the server's words, which blame the login.
    if (!startup.storedPassword.ok())
        return NotPossible(
            programFolder, true,
            startup.storedPassword.reason() + QStringLiteral("（MySet.ini 的 QV_DBSET/QV_PW）"),
            err);
    if (plan.folder.isEmpty())
        return NotPossible(
            programFolder, plan.sqlServer,
            plan.sqlServer
                ? SqlBackupPathEmptyText() + QStringLiteral("（MySet.ini 的 DBBak/SQLBakPath）")
                : AccessPathEmptyText() + QStringLiteral("（MySet.ini 的 DBBak/ACCBakPath）"),
            err);
    const NightBackup made = plan.sqlServer
                                 ? BackupSqlServer(programFolder, startup, stallSeconds, out, err)
                                 : BackupAccess(programFolder, plan.folder, out, err);
    const QString& backupFile = made.file;
    if (backupFile.isEmpty()) return kBackupFailed;
    int exit = kBackupProven;
    if (keep >= 1) {
        // The server wrote a SQL Server backup into its own folder: where
        // this machine does not see the file there, the server tidies it.
        const BackupCatalogue catalogue(programFolder);
        const QDateTime now = QDateTime::currentDateTime();
        const BackupMode mode = plan.sqlServer ? BackupMode::SqlServer : BackupMode::Access;
        const RetentionReport report =
            plan.sqlServer && !QFileInfo::exists(backupFile)
                ? KeepNewestServerBackups(catalogue, startup.login, backupFile, keep,
                                          std::min(stallSeconds, kListingSeconds), now)
                : KeepNewestBackups(catalogue, mode, backupFile, keep,
                                    LocalBackupFolder(mode, backupFile), now);
        if (!KeepNewest(programFolder, report, keep, backupFile, out, err).ok())
            exit = kBackupFailed;
    }
    // Last, so a failed second copy is the last line a failure notice reads.
    if (plan.secondCopy.wanted() &&
        !SecondCopy(programFolder, plan.secondCopy, made, keep, out, err))
        exit = kSecondCopyFailed;
    return exit;
}
