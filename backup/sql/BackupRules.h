#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The rules of one SQL Server backup, apart from any thread or window.

// folder (with its separator completed) + SqlServerBackupName (BackupNames.h).
// The folder is a path as the server sees it, "D:\bak" or "/var/opt/mssql".
QString BackupFilePath(const QString& folder, const QString& database, const QDateTime& start);

// Backup Database "<database>" To Disk ='<file>' with both quoted for their
// place; for ordinary names exactly that text.
QString BackupStatement(const QString& database, const QString& backupFile);

// Whether a backup into a "\\server\share" folder is short of room: only
// when both the backup's size and the folder's free space are really known
// (in megabytes) and the size is the larger. A figure that is not known
// decides nothing.
bool BackupSpaceShort(std::optional<double> sizeMB, std::optional<double> freeSpaceMB);
