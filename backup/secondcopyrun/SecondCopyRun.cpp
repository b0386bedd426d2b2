#include "SecondCopyRun.h"

#include <QFileInfo>
#include <algorithm>
#include <exception>

#include "BackupRetention.h"
#include "SettingsFile.h"

Result<CatalogueEntry> BackupToCopy(const std::optional<CatalogueEntry>& recorded,
                                    const QString& backupFile) {
    if (recorded && recorded->id != 0 && recorded->isProven()) return *recorded;
    return Failure(QStringLiteral("备份目录中没有已校验的备份 ") + backupFile);
}

namespace {

// The row of a copy of backupId about to be made.
SecondCopyEntry NewCopyRow(qint64 backupId, const QString& target, const QString& name) {
    SecondCopyEntry copy;
    copy.backupId = backupId;
    copy.target = target;
    copy.name = name;
    copy.started = QDateTime::currentDateTime();
    return copy;
}

// Records copy, and says in its reason when the catalogue could not take it.
SecondCopyEntry Recorded(const QString& programFolder, SecondCopyEntry copy) {
    if (!copy.finished.isValid()) copy.finished = QDateTime::currentDateTime();
    const Result<qint64> recorded = BackupCatalogue(programFolder).recordSecondCopy(copy);
    if (recorded.ok()) {
        copy.id = recorded.value();
    } else if (copy.isProven()) {
        // Not a failure of the copy, which stands proven on the target; the
        // next run's retention does not know it, so it is never deleted.
        copy.reason = recorded.reason();
    } else {
        copy.reason += QStringLiteral("；") + recorded.reason();
    }
    return copy;
}

// A run killed while it sent a backup left the backup's temporary on the
// target (".NAME.uploading"), which no later run of another name replaces:
// each proven copy removes those of earlier backups. What cannot be listed
// or removed stays for the next run; it is never under a backup's name.
void RemoveLeftTemporaries(const SecondCopyPlan& plan, const QString& justPut) {
    const Result<QList<SecondCopyItem>> items = ListSecondCopies(plan.target, plan.access);
    if (!items.ok()) return;
    const QString prefix = QStringLiteral(".");
    const QString suffix = QStringLiteral(".uploading");
    for (const SecondCopyItem& item : items.value()) {
        if (!item.name.startsWith(prefix) || !item.name.endsWith(suffix)) continue;
        const QString backupName = item.name.mid(1, item.name.size() - 1 - suffix.size());
        if (backupName == justPut) continue;
        if (IsOwnBackupName(backupName, BackupKind::SqlServer) ||
            IsOwnBackupName(backupName, BackupKind::Access))
            (void)DeleteSecondCopy(plan.target, plan.access, item.name);
    }
}

SecondCopyEntry Failed(const QString& programFolder, SecondCopyEntry copy, const QString& reason) {
    copy.proof = BackupProof::Failed;
    copy.reason = reason;
    return Recorded(programFolder, std::move(copy));
}

}  // namespace

SecondCopyEntry MakeSecondCopy(const QString& programFolder, const SecondCopySettings& settings,
                               const CatalogueEntry& backup, const SecondCopyProgress& progress,
                               const std::atomic_bool* cancel) {
    const QString name = QFileInfo(QString(backup.path).replace(u'\\', u'/')).fileName();
    SecondCopyEntry copy = NewCopyRow(backup.id, settings.url, name);
    const Result<SecondCopyPlan> plan = PlanSecondCopy(settings, programFolder);
    if (!plan.ok()) return Failed(programFolder, copy, plan.reason());
    copy.location = SecondCopyLocation(plan.value().target, name);
    const Result<QString> file = BackupFileOnThisMachine(backup, settings);
    if (!file.ok()) return Failed(programFolder, copy, file.reason());
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(plan.value().target, plan.value().access, file.value(), name, backup.sha256,
                      progress, cancel);
    if (!placed.ok()) return Failed(programFolder, copy, placed.reason());
    copy.location = placed.value().location;
    copy.size = placed.value().size;
    copy.sha256 = placed.value().sha256;
    copy.proof = BackupProof::Proven;
    RemoveLeftTemporaries(plan.value(), name);
    return Recorded(programFolder, copy);
}

QString SecondCopyEndText(const SecondCopyEntry& copy) {
    if (copy.isProven()) {
        QString text = QStringLiteral("第二份备份已保存并校验：") + copy.location;
        if (!copy.reason.isEmpty())
            text += QStringLiteral("（") + copy.reason + QStringLiteral("）");
        return text;
    }
    return QStringLiteral("第二份备份失败：") + copy.reason +
           QStringLiteral("（备份本身已保存并校验）");
}

QString SecondCopyProgressText(int percent) {
    return QStringLiteral("正在复制第二份备份并校验：%1%").arg(percent);
}

SecondCopyRetention KeepNewestSecondCopies(const BackupCatalogue& catalogue,
                                           const SecondCopyPlan& plan, int keep,
                                           const SecondCopyEntry& justMade, const QDateTime& now) {
    SecondCopyRetention report;
    const Result<QList<SecondCopyEntry>> read = catalogue.secondCopies();
    if (!read.ok()) {
        report.outcome = read.outcome();
        return report;
    }
    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(plan.target, plan.access);
    if (!listed.ok()) {
        report.outcome = listed.outcome();
        return report;
    }
    QStringList present;
    for (const SecondCopyItem& item : listed.value()) present << item.name;
    // The proven copies on this target that are still there, newest first.
    QList<SecondCopyEntry> kept;
    for (const SecondCopyEntry& copy : read.value()) {
        if (copy.target != justMade.target || !copy.isProven() || !copy.isThere()) continue;
        // A copy deleted on the target by hand must not hold one of the kept
        // places, or fewer than keep would remain.
        if (!present.contains(copy.name)) {
            const Outcome marked =
                catalogue.markSecondCopyGone(copy.id, now, QStringLiteral("已不在第二份位置"));
            if (!marked.ok()) {
                report.outcome = marked;
                return report;
            }
            report.foundGone << copy.location;
            continue;
        }
        kept << copy;
    }
    const QString why = QStringLiteral("--keep %1 删除").arg(keep);
    // The copy just made always stays and holds one of the places.
    const bool justMadeKept = std::any_of(
        kept.begin(), kept.end(), [&](const SecondCopyEntry& c) { return c.id == justMade.id; });
    int placesLeft = keep - (justMadeKept ? 1 : 0);
    QList<SecondCopyEntry> doomed;  // oldest first
    for (const SecondCopyEntry& copy : kept) {
        if (copy.id == justMade.id) continue;
        if (placesLeft > 0) {
            --placesLeft;
            continue;
        }
        doomed.prepend(copy);
    }
    for (const SecondCopyEntry& copy : doomed) {
        const Outcome removed = DeleteSecondCopy(plan.target, plan.access, copy.name);
        if (!removed.ok()) {
            report.outcome = removed;
            return report;
        }
        const Outcome marked = catalogue.markSecondCopyGone(copy.id, now, why);
        if (!marked.ok()) {
            report.outcome = marked;
            return report;
        }
        report.deleted << copy.location;
    }
    return report;
}
