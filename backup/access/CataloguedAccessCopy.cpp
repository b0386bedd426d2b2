#include "CataloguedAccessCopy.h"

#include <QFileInfo>
#include <utility>

#include "AccessCopyInUse.h"
#include "StartupRules.h"

namespace {
// A row for a file of the Access data file's, made from started until now.
CatalogueEntry AccessRow(const QString& path, const QDateTime& started, BackupRunner runner) {
    CatalogueEntry row;
    row.mode = BackupMode::Access;
    row.database = QString::fromUtf16(kDatabaseName);
    row.path = path;
    row.started = started;
    row.finished = QDateTime::currentDateTime();
    row.runner = runner;
    return row;
}
}  // namespace

CatalogueEntry AccessBackupEntry(const AccessBackupOutcome& outcome, const QString& backupFile,
                                 const QDateTime& started, BackupRunner runner) {
    CatalogueEntry row = AccessRow(backupFile, started, runner);
    if (outcome.proven) {
        row.proof = BackupProof::Proven;
        row.sha256 = outcome.sha256;
        row.size = outcome.size;
    } else {
        row.proof = BackupProof::Failed;
        row.reason = outcome.reason;
    }
    if (outcome.changedWhileCopying) {
        // The note without its brackets, as a field of its own.
        QString note = BackupInUseNote(outcome.users);
        if (note.startsWith(u'（') && note.endsWith(u'）')) note = note.mid(1).chopped(1);
        row.notes = note;
    }
    return row;
}

CataloguedAccessCopyView::CataloguedAccessCopyView(std::shared_ptr<AccessCopyView> shown,
                                                   QString programFolder, BackupRunner runner,
                                                   AccessCopyKind kind, QString target,
                                                   QString safetyCopy)
    : FShown(std::move(shown)),
      FProgramFolder(std::move(programFolder)),
      FRunner(runner),
      FKind(kind),
      FTarget(std::move(target)),
      FSafetyCopy(std::move(safetyCopy)),
      FStarted(QDateTime::currentDateTime()) {}

void CataloguedAccessCopyView::backupChecked(const AccessBackupOutcome& outcome) {
    FOutcome = outcome;
    FShown->backupChecked(outcome);
}

std::optional<CatalogueEntry> CataloguedAccessCopyView::Row(const QString& detail) const {
    if (FKind == AccessCopyKind::Backup) {
        if (FOutcome) return AccessBackupEntry(*FOutcome, FTarget, FStarted, FRunner);
        // The copy never got as far as its check.
        AccessBackupOutcome failed;
        failed.reason = detail;
        return AccessBackupEntry(failed, FTarget, FStarted, FRunner);
    }
    // A restore keeps the data file it replaced under another name: the way
    // back, made by hard link or rename, so its bytes are the data file's own.
    // A failed restore leaves that name only when it could not be undone, and
    // then it may be the one name the data file has left.
    if (!QFileInfo::exists(FSafetyCopy)) return std::nullopt;
    CatalogueEntry row = AccessRow(FSafetyCopy, FStarted, BackupRunner::Restore);
    row.size = QFileInfo(FSafetyCopy).size();
    row.proof = BackupProof::NotChecked;
    row.notes = QStringLiteral("还原 %1 前的数据文件").arg(FTarget);
    return row;
}

void CataloguedAccessCopyView::copyFinished(bool succeeded, const QString& detail) {
    QString shown = detail;
    if (std::optional<CatalogueEntry> row = Row(detail)) {
        const Result<qint64> recorded = BackupCatalogue(FProgramFolder).record(*row);
        if (!recorded.ok()) {
            shown += QStringLiteral("（") + recorded.reason() + QStringLiteral("）");
        } else if (FKind == AccessCopyKind::Backup) {
            row->id = recorded.value();
            FShown->backupRecorded(*row);
        }
    }
    FShown->copyFinished(succeeded, shown);
}
