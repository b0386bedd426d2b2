#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

#include "Outcome.h"

// The tool's memory of every backup it made: one row per backup (window or
// nightly, SQL Server or Access, and the safety backups taken before a
// restore) with what proved it. A backup file's name says nothing about
// whether it was ever read back whole, nor who made it; the catalogue does,
// so the retention, the restore pickers, the start status and "--list"
// read it and never judge a file by its name alone.
//
// It is an SQLite database in the program folder (CatalogueFilePath), read
// and written through Qt's SQLite driver, readable with the sqlite3 shell.
// Every change is one transaction, so a kill leaves every earlier row. Each
// call opens its own connection on the calling thread and closes it again:
// a worker thread, the window and the nightly run of another process may
// all use it, SQLite ordering their writes.
//
// A catalogue that cannot be opened or written is a failure its caller
// says, never a reason not to make a backup.

enum class BackupMode { SqlServer, Access };

enum class BackupProof {
    // Read back and found whole: the server verified the set, or the Access
    // copy read back equal to the bytes read from the data file.
    Proven,
    // Written, but the read-back found it damaged, or it could not be read back.
    Refused,
    // No backup came of the run (no connection, a full disk, no settings).
    Failed,
    // Written and never read back.
    NotChecked,
};

enum class BackupRunner {
    Window,   // a person pressed "开始备份"
    Nightly,  // Safrendo --backup
    Restore,  // the safety backup a restore takes of what it replaces
};

struct CatalogueEntry {
    qint64 id = 0;  // set by the catalogue, in the order the rows were made
    BackupMode mode = BackupMode::Access;
    QString database;
    // The backup file as the machine that wrote it sees it: the server's
    // path for a SQL Server backup. Empty when no file came of the run.
    QString path;
    // The backup set within the file (two SQL Server backups of one minute
    // share a file); 1 for an Access copy.
    int position = 1;
    QDateTime started;   // this machine's clock
    QDateTime finished;  // this machine's clock
    // The server's own finish time of the set, as it gives it; SQL Server only.
    QString serverFinished;
    qint64 size = -1;  // bytes; -1 when not known
    // SHA-256 of an Access copy, as read back; empty for SQL Server.
    QByteArray sha256;
    // The server wrote page checksums into the backup and checked them.
    bool serverChecksums = false;
    BackupProof proof = BackupProof::NotChecked;
    QString reason;  // why not proven, in the user's words
    // What else the user should know (taken while another program wrote
    // the data file).
    QString notes;
    BackupRunner runner = BackupRunner::Window;
    // What became of it later: deleted by the retention, or found gone.
    QDateTime gone;
    QString goneReason;

    bool isProven() const { return proof == BackupProof::Proven; }
    bool isThere() const { return !gone.isValid(); }
};

// A copy of a catalogued backup on the second target (SecondCopyTarget.h),
// made after the backup was proven, with its own proof: the copy read back
// from the target.
struct SecondCopyEntry {
    qint64 id = 0;        // set by the catalogue
    qint64 backupId = 0;  // the backup's row
    // The target as the settings name it, so the copies of one target are
    // told from those of a target used before.
    QString target;
    QString name;      // the file's or object's name on the target
    QString location;  // where it is, as people read it
    QDateTime started;
    QDateTime finished;
    qint64 size = -1;
    QByteArray sha256;  // of the copy as read back from the target
    // Proven, or Failed with the reason (nothing of it is left under its name).
    BackupProof proof = BackupProof::Failed;
    QString reason;
    QDateTime gone;  // deleted by the retention, replaced or found gone
    QString goneReason;

    bool isProven() const { return proof == BackupProof::Proven; }
    bool isThere() const { return !gone.isValid(); }
};

// programFolder (ending in "/") + "backup-catalogue.sqlite".
QString CatalogueFilePath(const QString& programFolder);

// The name a failure to use the catalogue starts with, so every caller says
// it alike: "备份目录 <file> 无法使用：".
QString CatalogueUnusableText(const QString& programFolder);

class BackupCatalogue {
  public:
    explicit BackupCatalogue(QString programFolder);

    // Adds entry (its id is ignored) and gives the new row's id.
    Result<qint64> record(const CatalogueEntry& entry) const;
    // Every row, newest first (the order they were made: a clock set back or
    // forward between two backups cannot reorder them).
    Result<QList<CatalogueEntry>> entries() const;
    // The newest row a runner made; nothing when there is none.
    Result<std::optional<CatalogueEntry>> latest(BackupRunner runner) const;
    // Records that the backup of row id is gone, when and why.
    Outcome markGone(qint64 id, const QDateTime& when, const QString& why) const;
    // Records that a file the catalogue does not know was seen in a backup
    // folder: true the first time it is seen, so it is named once.
    Result<bool> noticeUnknownFile(const QString& path, const QDateTime& when) const;

    // Adds a second copy's row; a proven copy marks the earlier copies of
    // the same name on the same target gone, since it replaced them there.
    Result<qint64> recordSecondCopy(const SecondCopyEntry& entry) const;
    // Every second copy, newest first.
    Result<QList<SecondCopyEntry>> secondCopies() const;
    Outcome markSecondCopyGone(qint64 id, const QDateTime& when, const QString& why) const;

    const QString& filePath() const { return FFilePath; }

  private:
    QString FProgramFolder;
    QString FFilePath;
};

// The words for a proof, a mode and a runner, as "--list" and the pickers show them.
QString ProofText(BackupProof proof);
QString ModeText(BackupMode mode);
QString RunnerText(BackupRunner runner);
