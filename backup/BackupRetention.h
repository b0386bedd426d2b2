#pragma once

#include <QString>
#include <QStringList>

// Which backups "keep only the newest N" removes. Only files this tool named
// count: "QV_Lodvik(yymmddhhmm).bak" for SQL Server and
// "QV_Lodvik(yymmddhhmmss).dat" for Access, exactly. Anything else in the
// folder (a safety copy "QV_Lodvik(还原前...)", another program's file, a copy
// the user renamed) is never touched.
//
// Age comes from the stamp in the name, not from the file's time: an Access
// copy carries its source's last-write time, and a copied folder loses the
// times altogether. The two-digit year orders correctly within one century.

enum class BackupKind { SqlServer, Access };

// True for a name this tool gives a backup of that kind.
bool IsOwnBackupName(const QString& fileName, BackupKind kind);

// Of fileNames (names only, no folders), the own backups beyond the keep
// newest, oldest first. keep < 1 keeps everything: nothing is returned.
QStringList BackupsBeyondNewest(const QStringList& fileNames, BackupKind kind, int keep);

// Applies the rule to the files of folder: deletes the backups beyond the
// keep newest and returns their names, oldest first. Throws
// std::runtime_error naming the file when one cannot be deleted; the ones
// before it are gone by then.
QStringList DeleteBackupsBeyondNewest(const QString& folder, BackupKind kind, int keep);
