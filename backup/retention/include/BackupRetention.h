#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "BackupCatalogue.h"
#include "FailedBackup.h"
#include "LeftoverTemporaries.h"

// Which backups "keep only the newest N" removes, made so that it cannot hurt.
// It reads the catalogue, never the names in the folder:
//
// - Only backups the catalogue records as made and proven by this tool count,
//   in the folder of the run's own backup and of the same mode. A file the
//   catalogue does not know (made by hand, by another program, or before the
//   catalogue existed), a backup the check refused, a safety backup taken
//   before a restore, and an empty file with a backup's name are never
//   deleted and never counted.
// - The newest are the latest made: the catalogue's own order, which a clock
//   set forward or back between two nights cannot change.
// - The N newest proven backups stay, the run's own among them, so nothing is
//   deleted while fewer than N would remain; the run's own backup always
//   stays, and when the catalogue does not hold it as proven nothing is
//   deleted.
// - A file holding several sets (two backups of one minute) goes only when
//   every set of it may go.

enum class BackupKind { SqlServer, Access };

// True for a name this tool gives a backup of that kind (BackupNames.h): a
// SQL Server backup of QV_Lodvik or an Access backup, never a safety copy nor
// one set aside after failing its check.
bool IsOwnBackupName(const QString& fileName, BackupKind kind);

// One backup file the retention deletes, with the catalogue rows it holds.
struct DoomedBackup {
    QString path;
    QList<qint64> rows;
};

// Of the catalogue's rows, the backup files beyond the keep newest proven
// ones in the folder of runBackup, oldest first. sameFolder tells whether
// two backup paths lie in one folder, samePath whether they name one file
// (as the machine that sees them compares paths). keep < 1 keeps everything.
// Rows already gone are passed over.
QList<DoomedBackup> BackupsBeyondNewest(
    const QList<CatalogueEntry>& rows, BackupMode mode, const QString& runBackup, int keep,
    const std::function<bool(const QString&, const QString&)>& sameFolder,
    const std::function<bool(const QString&, const QString&)>& samePath);

// The Access backup folder as a start-up tidies it: the temporary files of
// Access backups a killed run left there (".<an Access backup's name>.XXXXXX")
// are removed, nothing else. An empty folder text gives an empty path.
FolderOfOwnFiles AccessBackupFolderToTidy(const QString& folder);

// What the retention says of a file with a backup's name that the catalogue
// does not know, the first time it sees it: "<path> 不在备份目录中，未删除".
QString UnknownBackupLeftText(const QString& path);
