#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

// Every name Safrendo gives a backup file, written and read back here alone:
//
//   QV_Lodvik(2406191530).bak          a SQL Server backup, stamped to the minute
//   QV_Lodvik(还原前2406191530).bak     the database as it was before a restore
//   QV_Lodvik(080305140709).dat        an Access backup, stamped to the second
//   QV_Lodvik(还原前080305140709).dat   the data file a restore replaced
//   QV_Lodvik(2406191530)校验失败.bak   a backup set aside after failing its check
//
// A stamp is the local date and time, two digits each of year, month, day,
// hour on the 24-hour clock, minute and, for Access, second. The SQL Server
// names start with the database's name, the Access ones with the data file's
// ("QV_Lodvik", of database/QV_Lodvik.dat).

enum class BackupNameKind {
    SqlServer,
    SqlServerSafety,
    Access,
    AccessSafety,
};

// A backup file's name as read back.
struct BackupName {
    BackupNameKind kind = BackupNameKind::SqlServer;
    QString database;  // the part before the stamp: "QV_Lodvik"
    QString stamp;     // the stamp's digits, "2406191530"
    // The stamp as a local time of the years 2000 to 2099; invalid when its
    // digits name no time (a month 13), which still reads as the name.
    QDateTime made;
    // Set aside after failing its check: "校验失败" before the extension.
    bool failedCheck = false;

    bool operator==(const BackupName&) const = default;
};

// The name of a file (without its folder) read as one of the names above;
// nothing for any other, a name in another case of letters or with other
// digits than 0 to 9 included.
std::optional<BackupName> ReadBackupName(const QString& fileName);

// "(" + yymmddhhmm of the time + ")": two starts within one minute name the
// same file.
QString BackupStamp(const QDateTime& start);

// database + stamp + ".bak", "QV_Lodvik(2406191530).bak"; the SQL Server
// side puts it in the folder as the server sees it.
QString SqlServerBackupName(const QString& database, const QDateTime& start);

// Where a restore first backs up the database it replaces:
// database + "(还原前yymmddhhmm).bak".
QString SqlServerSafetyBackupName(const QString& database, const QDateTime& now);

// The Access backup file: "<folder>/QV_Lodvik(yymmddhhmmss).dat", stamped to
// the second in local time.
//
// The folder text is used as typed, not trimmed: a folder that already ends in
// "/" (the root "/" for one) gets a second "/" before the name, as the original
// did with "C:\". The file system reads "//" as "/", so the copy lands where
// the user meant.
QString AccessBackupFileName(const QString& folder, const QDateTime& now);

// Where a restore keeps the data file it replaces: beside it, as
// "QV_Lodvik(还原前yymmddhhmmss).dat". The name is no Access backup's, so
// keeping only the newest backups never counts it.
QString AccessSafetyCopyName(const QString& dataFile, const QDateTime& now);

// Where a backup that failed its check goes, so that no rule of this tool
// takes it for a backup: "QV_Lodvik(2612130215)校验失败.bak" beside
// "QV_Lodvik(2612130215).bak"; the mark goes before the extension of the
// file's name, or at its end when the name has none. Either separator counts.
QString FailedBackupPath(const QString& backupFile);

// Whether the server's file picker lists a file as a SQL Server backup: its
// name ends in ".bak", in any case of letters.
bool IsSqlServerBackupFileType(const QString& fileName);

// The pickers' names of the two kinds of backup files: "*.bak" and "*.dat".
QString SqlServerBackupFilePattern();
QString AccessBackupFilePattern();
