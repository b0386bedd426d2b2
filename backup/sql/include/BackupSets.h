#pragma once

#include <QList>
#include <QString>
#include <optional>

class QSqlDriver;
class StatementCancel;
struct QueryRows;

// A backup file as the server sees it: a BACKUP without INIT appends a new
// backup set to a file that is already there, so one file can hold several
// backups, numbered 1, 2, ... in the order they were written. Every read of
// the file (verify, file list, restore) names the set it means with
// WITH FILE = n; without it the server reads set 1, the oldest.

// One set of a backup file, from RESTORE HEADERONLY.
struct BackupSet {
    int position = 0;
    QString database;
    QString finishDate;  // as the server gives it
    QString size;        // bytes, as the server gives them
};

// Seconds a listing of the server's (a file's sets or files, a folder, the
// backup history) may take: it reads headers only, so a server that answers
// at all answers well within it.
inline constexpr int kListingSeconds = 60;

// RESTORE HEADERONLY FROM DISK = N'<file>'.
QString HeaderStatement(const QString& backupFile);

// The sets of a HEADERONLY answer, in the server's order. Throws
// DatabaseRoutineError when the answer has no Position column.
QList<BackupSet> BackupSetsOf(const QueryRows& header);

// The position of the newest set of the database (the highest one, any
// letter case of the name); nothing when the file holds none of it.
std::optional<int> NewestSetOf(const QList<BackupSet>& sets, const QString& database);

// Asks the server for the sets of backupFile, within kListingSeconds (or
// silenceSeconds when that is smaller and not 0) and on the cancel. Throws as
// RowsOf does.
QList<BackupSet> ReadBackupSets(const QSqlDriver* connection, const QString& backupFile,
                                StatementCancel* cancel, int silenceSeconds = 0);

// The newest set of the database in a file, as the server lists it: its
// position, or 0 and the reason (the server's refusal, or that the file
// holds no set of the database).
struct SetLookup {
    int position = 0;
    QString refusal;
    // The set found, as the header lists it (its finish time and size).
    BackupSet set;
};

// ReadBackupSets and NewestSetOf together. Throws only when the run is over:
// on a cancel or a lost connection.
SetLookup FindNewestSet(const QSqlDriver* connection, const QString& backupFile,
                        const QString& database, StatementCancel* cancel, int silenceSeconds = 0);
