#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "FailedBackup.h"
#include "LeftoverTemporaries.h"

// Which backups "keep only the newest N" removes, made so that it cannot hurt:
//
// - Only files this tool named count: "QV_Lodvik(yymmddhhmm).bak" for SQL
//   Server and "QV_Lodvik(yymmddhhmmss).dat" for Access, exactly. Anything
//   else in the folder (a safety copy "QV_Lodvik(还原前...)", a backup that
//   failed its check, another program's file, a copy the user renamed) is
//   never touched.
// - Only proven backups count towards the N kept: a backup gets its name only
//   once it has been read back and found whole (a failed one is removed or
//   renamed, see FailedBackup.h), so a non-empty regular file of that name
//   is one. An empty file of that name proves nothing and is left alone.
// - The backup the run has just made is always kept, and nothing is deleted
//   while fewer than N proven backups would remain.
// - Age comes from the stamp in the name (an Access copy carries its source's
//   last-write time, and a copied folder loses the times altogether), with
//   the two-digit year in this century. A stamp later than now (a clock that
//   ran fast, a copy from another machine, "QV_Lodvik(9912312359).bak")
//   cannot be trusted: such a backup is dated by the file's own last-write
//   time, itself no later than now.

enum class BackupKind { SqlServer, Access };

// True for a name this tool gives a backup of that kind.
bool IsOwnBackupName(const QString& fileName, BackupKind kind);

// One file of the backup folder, as the rule sees it.
struct FolderFile {
    QString name;
    QDateTime lastWritten;
    qint64 size = 0;
    bool regularFile = true;
};

// Of files, the own proven backups beyond the keep newest, oldest first.
// runBackup is the name of the backup this run made: it always stays, and
// when it is not among files nothing is deleted. keep < 1 keeps everything.
QStringList BackupsBeyondNewest(const QList<FolderFile>& files, BackupKind kind, int keep,
                                const QString& runBackup, const QDateTime& now);

// Applies the rule to the files of folder: deletes the backups beyond the
// keep newest and returns their names, oldest first. Throws
// std::runtime_error naming the file when one cannot be deleted; the ones
// before it are gone by then.
QStringList DeleteBackupsBeyondNewest(const QString& folder, BackupKind kind, int keep,
                                      const QString& runBackup, const QDateTime& now);

// The Access backup folder as a start-up tidies it: the temporary files of
// Access backups a killed run left there (".QV_Lodvik(yymmddhhmmss).dat.XXXXXX")
// are removed, nothing else. An empty folder text gives an empty path.
FolderOfOwnFiles AccessBackupFolderToTidy(const QString& folder);
