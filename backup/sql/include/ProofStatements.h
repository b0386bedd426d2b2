#pragma once

#include <QDateTime>
#include <QString>

#include "ServerQueries.h"

// The statements that prove a SQL Server backup and keep a way back before a
// restore, apart from any connection. Every path is a path as the server
// sees it and goes in quoted for its place.

// The row of the database in sysdatabases (columns name, dbid, cmptlevel,
// filename); no row when there is no such database.
QString DatabaseRowQuery(const QString& database);

// The backup statement, asking the server for progress every 10 percent
// and, when the server knows it (version 9 on), for page checksums written
// into the backup: BackupStatement(...) + " WITH STATS = 10[, CHECKSUM]".
QString ProvenBackupStatement(const QString& database, const QString& backupFile, bool checksum);

// RESTORE VERIFYONLY FROM DISK = N'<file>' WITH FILE = <position>[, CHECKSUM]:
// the server reads that backup set back whole without restoring it.
QString VerifyStatement(const QString& backupFile, int position, bool checksum);

// Where a restore first backs up the database it is about to replace: the
// folder of the chosen backup file + its SqlServerSafetyBackupName. A
// chosen file without a folder gives a bare name, which the server puts in
// its default backup folder.
QString SafetyBackupFile(const QString& chosenBackupFile, const QString& database,
                         const QDateTime& now);
