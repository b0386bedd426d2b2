#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// The rules of one SQL Server backup, apart from any thread or window.

// "(" + yymmddhhmm of the time + ")": two starts within one minute name the
// same file.
QString BackupStamp(const QDateTime& start);

// folder (with its separator completed) + database + stamp + ".bak", e.g.
// D:\bak\QV_Lodvik(2406191530).bak. The folder is a path as the server sees it.
QString BackupFilePath(const QString& folder, const QString& database, const QDateTime& start);

// Backup Database "<database>" To Disk ='<file>' with both quoted for their
// place; for ordinary names exactly that text.
QString BackupStatement(const QString& database, const QString& backupFile);

// Whether a backup into a "\\server\share" folder is short of room: only
// when both the backup's size and the folder's free space are really known
// (in megabytes) and the size is the larger. A figure that is not known
// decides nothing.
bool BackupSpaceShort(std::optional<double> sizeMB, std::optional<double> freeSpaceMB);
