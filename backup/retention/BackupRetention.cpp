/*
 * Decides which catalogued backups --keep removes, and recognises the tool's own backup file
 * names. BackupsBeyondNewest works only on catalogue rows and the comparison functions it is
 * given, so the caller does the deleting and the marking. The name test serves both the folder
 * listing and the Access folder tidy.
 */
#include "BackupRetention.h"

#include <QFile>
#include <QSet>
#include <algorithm>

#include "BackupNames.h"
#include "StartupRules.h"

bool IsOwnBackupName(const QString& fileName, BackupKind kind) {
    const std::optional<BackupName> name = ReadBackupName(fileName);
    // A name set aside after a failed check, or one of another database or kind, is not counted as
    // the tool's own.
    return name && !name->failedCheck && name->database == QString::fromUtf16(kDatabaseName) &&
           name->kind ==
               (kind == BackupKind::SqlServer ? BackupNameKind::SqlServer : BackupNameKind::Access);
}

QList<DoomedBackup> BackupsBeyondNewest(
    const QList<CatalogueEntry>& rows, BackupMode mode, const QString& runBackup, int keep,
    const std::function<bool(const QString&, const QString&)>& sameFolder,
    const std::function<bool(const QString&, const QString&)>& samePath) {
    // A keep of zero or less deletes nothing.
    if (keep < 1) return {};
    // The rows of this folder that still have their file, newest first.
    QList<CatalogueEntry> here;
    for (const CatalogueEntry& row : rows)
        if (row.mode == mode && row.runner != BackupRunner::Restore && row.isThere() &&
            !row.path.isEmpty() && sameFolder(row.path, runBackup))
            here.append(row);
    // A higher id counts as newer.
    std::sort(here.begin(), here.end(),
              [](const CatalogueEntry& a, const CatalogueEntry& b) { return a.id > b.id; });
    const auto runRow = std::find_if(here.begin(), here.end(), [&](const CatalogueEntry& row) {
        return row.isProven() && samePath(row.path, runBackup);
    });
    // Nothing is deleted unless the run's own backup is a proven row of this folder.
    if (runRow == here.end()) return {};

    // A file stays when any of its sets stays: one of the keep newest proven
    // ones, the run's own, or one that is not proven (which is never ours to
    // judge away).
    QStringList staying{runBackup};
    int provenSeen = 0;
    for (const CatalogueEntry& row : here) {
        // For example, with keep 2, proven rows A, B and C newest first, and an unproven U: A and
        // B stay, U stays, and C goes.
        const bool kept = !row.isProven() || provenSeen < keep;
        if (row.isProven()) ++provenSeen;
        if (kept) staying << row.path;
    }
    const auto stays = [&](const QString& path) {
        return std::any_of(staying.begin(), staying.end(),
                           [&](const QString& kept) { return samePath(kept, path); });
    };
    QList<DoomedBackup> doomed;
    for (const CatalogueEntry& row : here) {
        // A file shared by several rows is deleted only when none of its rows stays; its row ids
        // are gathered in one entry so that each can be marked gone.
        if (stays(row.path)) continue;
        const auto same = std::find_if(doomed.begin(), doomed.end(), [&](const DoomedBackup& d) {
            return samePath(d.path, row.path);
        });
        if (same != doomed.end())
            same->rows.append(row.id);
        else
            doomed.append({row.path, {row.id}});
    }
    // Newest first so far; the oldest goes first.
    std::reverse(doomed.begin(), doomed.end());
    return doomed;
}

FolderOfOwnFiles AccessBackupFolderToTidy(const QString& folder) {
    if (folder.isEmpty()) return {};
    // The folder in the local file encoding, with a filter that accepts only the tool's own Access
    // backup names.
    return {QFile::encodeName(folder).toStdString(), [](const std::string& targetName) {
                return IsOwnBackupName(QString::fromStdString(targetName), BackupKind::Access);
            }};
}

QString UnknownBackupLeftText(const QString& path) {
    return path + QStringLiteral(" 不在备份目录中，未删除");
}
