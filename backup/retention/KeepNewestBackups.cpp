#include "KeepNewestBackups.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "BackupRetention.h"

RetentionReport KeepNewestBackups(const BackupCatalogue& catalogue, BackupMode mode,
                                  const QString& runBackup, int keep,
                                  const BackupFolderAccess& access, const QDateTime& now) {
    RetentionReport report;
    const Result<QList<CatalogueEntry>> read = catalogue.entries();
    if (!read.ok()) {
        report.outcome = Failure(read.reason());
        return report;
    }
    // A catalogued backup whose file went (deleted by hand, a disk replaced)
    // must not hold one of the kept places, or fewer than keep would remain.
    QList<CatalogueEntry> rows = read.value();
    for (CatalogueEntry& row : rows) {
        if (!row.isThere() || !row.isProven() || row.mode != mode ||
            row.runner == BackupRunner::Restore || !access.sameFolder(row.path, runBackup) ||
            access.isPresent(row))
            continue;
        const QString why = QStringLiteral("文件已不在原处");
        const Outcome marked = catalogue.markGone(row.id, now, why);
        if (!marked.ok()) {
            report.outcome = marked;
            return report;
        }
        row.gone = now;
        row.goneReason = why;
        report.foundGone << row.path;
    }
    // Files the catalogue does not know are named once, and never touched.
    for (const QString& path : access.backupNamedFiles()) {
        const bool known = std::any_of(rows.begin(), rows.end(), [&](const CatalogueEntry& row) {
            return access.samePath(row.path, path);
        });
        if (known) continue;
        const Result<bool> first = catalogue.noticeUnknownFile(path, now);
        if (first.ok() && first.value()) report.unknown << path;
    }
    const QString deletedWhy = QStringLiteral("--keep %1 删除").arg(keep);
    for (const DoomedBackup& doomed :
         BackupsBeyondNewest(rows, mode, runBackup, keep, access.sameFolder, access.samePath)) {
        const Outcome removed = access.remove(doomed.path);
        if (!removed.ok()) {
            report.outcome = removed;
            return report;
        }
        report.deleted << doomed.path;
        for (const qint64 id : doomed.rows) {
            const Outcome marked = catalogue.markGone(id, now, deletedWhy);
            if (!marked.ok()) {
                report.outcome = marked;
                return report;
            }
        }
    }
    return report;
}

namespace {
QString Cleaned(const QString& path) {
    return QDir::cleanPath(QDir::fromNativeSeparators(path));
}
}  // namespace

BackupFolderAccess LocalBackupFolder(BackupMode mode, const QString& runBackup) {
    BackupFolderAccess access;
    access.samePath = [](const QString& a, const QString& b) { return Cleaned(a) == Cleaned(b); };
    access.sameFolder = [](const QString& a, const QString& b) {
        return QFileInfo(Cleaned(a)).path() == QFileInfo(Cleaned(b)).path();
    };
    // A file that is no longer the one written (another file put in its
    // place, an empty one) is not the proven backup. A SQL Server backup file
    // grows by a set when a second backup of the same minute is appended, so
    // only an Access copy must keep its size.
    access.isPresent = [mode](const CatalogueEntry& row) {
        const QFileInfo file(row.path);
        const bool sameSize =
            mode == BackupMode::SqlServer || row.size < 0 || file.size() == row.size;
        return file.isFile() && !file.isSymLink() && file.size() > 0 && sameSize;
    };
    const BackupKind kind =
        mode == BackupMode::SqlServer ? BackupKind::SqlServer : BackupKind::Access;
    access.backupNamedFiles = [kind, folder = QFileInfo(Cleaned(runBackup)).path()] {
        QStringList paths;
        const QDir dir(folder);
        for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
            if (IsOwnBackupName(name, kind)) paths << dir.filePath(name);
        return paths;
    };
    access.remove = [](const QString& path) {
        QFile file(path);
        if (file.remove()) return Outcome();
        return Failure(QStringLiteral("%1：%2").arg(path, file.errorString()));
    };
    return access;
}
