/*
 * Decides which of this tool's own backups fall beyond the newest keep, and deletes them.
 * NamePattern matches exact backup names and captures the stamp digits, and StampOf turns those
 * digits into an age. BackupsBeyondNewest filters, dates and sorts a file list into the names to
 * delete. DeleteBackupsBeyondNewest lists a real folder, applies that rule and removes each file
 * in turn. AccessBackupFolderToTidy reuses the Access name test as a start-up filter.
 */
#include "BackupRetention.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>

#include "StartupRules.h"

namespace {
const QRegularExpression& NamePattern(BackupKind kind) {
    // These statics are built once, on first use; escaping makes every character of the database
    // name match literally.
    static const QString database = QRegularExpression::escape(QString::fromUtf16(kDatabaseName));
    static const QRegularExpression sqlServer(
        QRegularExpression::anchoredPattern(database + QStringLiteral("\\(([0-9]{10})\\)\\.bak")));
    static const QRegularExpression access(
        QRegularExpression::anchoredPattern(database + QStringLiteral("\\(([0-9]{12})\\)\\.dat")));
    return kind == BackupKind::SqlServer ? sqlServer : access;
}

// The stamp of an own backup name, or an invalid time for a stamp that is no
// date ("9913321299").
QDateTime StampOf(const QString& name, BackupKind kind) {
    const QString digits = NamePattern(kind).match(name).captured(1);
    const QString format = kind == BackupKind::SqlServer ? QStringLiteral("yyMMddHHmm")
                                                         : QStringLiteral("yyMMddHHmmss");
    // A stamp with an impossible date gives an invalid QDateTime, left invalid so the caller falls
    // back to the file's own time.
    QDateTime stamp = QDateTime::fromString(digits, format);
    // Qt reads "yy" as 19yy; the tool wrote its first backup in this century.
    if (stamp.isValid()) stamp = stamp.addYears(100);
    return stamp;
}

struct DatedBackup {
    QString name;
    QDateTime age;
};
}  // namespace

bool IsOwnBackupName(const QString& fileName, BackupKind kind) {
    return NamePattern(kind).match(fileName).hasMatch();
}

QStringList BackupsBeyondNewest(const QList<FolderFile>& files, BackupKind kind, int keep,
                                const QString& runBackup, const QDateTime& now) {
    if (keep < 1) return {};
    QList<DatedBackup> proven;
    bool runBackupFound = false;
    for (const FolderFile& file : files) {
        if (!IsOwnBackupName(file.name, kind) || !file.regularFile || file.size <= 0) continue;
        if (file.name == runBackup) {
            runBackupFound = true;
            continue;
        }
        QDateTime age = StampOf(file.name, kind);
        // When there is no usable stamp, the last-write time is used, capped at now. For example,
        // at 12:00 a file written at 12:05 dates as 12:00.
        if (!age.isValid() || age > now) age = std::min(file.lastWritten, now);
        proven.append({file.name, age});
    }
    // If the run's own backup is not listed, nothing is marked, so a run whose backup is missing
    // never thins the folder.
    if (!runBackupFound) return {};
    // Newest first; equal ages by name, so the outcome does not depend on
    // the order the folder lists its files in.
    std::sort(proven.begin(), proven.end(), [](const DatedBackup& a, const DatedBackup& b) {
        return a.age != b.age ? a.age > b.age : a.name > b.name;
    });
    // The run's own backup takes the first of the keep places.
    QStringList doomed;
    // The run's backup is not in proven, so its first keep - 1 entries stay. With keep 3 and five
    // proven, indices 2 to 4 go, and prepend turns newest-first into oldest-first.
    for (qsizetype i = keep - 1; i < proven.size(); ++i) doomed.prepend(proven[i].name);
    return doomed;
}

QStringList DeleteBackupsBeyondNewest(const QString& folder, BackupKind kind, int keep,
                                      const QString& runBackup, const QDateTime& now) {
    const QDir dir(folder);
    QList<FolderFile> files;
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        files.append({entry.fileName(), entry.lastModified(), entry.size(),
                      entry.isFile() && !entry.isSymLink()});
    const QStringList doomed = BackupsBeyondNewest(files, kind, keep, runBackup, now);
    for (const QString& name : doomed) {
        QFile file(dir.filePath(name));
        // The loop stops at the first failed removal; files already removed stay gone and are not
        // returned.
        if (!file.remove())
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(file.fileName(), file.errorString()).toStdString());
    }
    return doomed;
}

FolderOfOwnFiles AccessBackupFolderToTidy(const QString& folder) {
    if (folder.isEmpty()) return {};
    // The path is passed in the file system's encoding, with a test that accepts a target name
    // only if it is an exact Access backup name.
    return {QFile::encodeName(folder).toStdString(), [](const std::string& targetName) {
                return IsOwnBackupName(QString::fromStdString(targetName), BackupKind::Access);
            }};
}
