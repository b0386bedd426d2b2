#pragma once

#include <QDateTime>
#include <QString>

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
