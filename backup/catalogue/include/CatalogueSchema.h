#pragma once

// The catalogue's tables, each column named once with the version of the
// file that brought it. The statements that make the file, bring an older
// file up to date, fill rows and read them are built from these names, so
// a new column is one line here (with the next version) and its uses.
//
// The version is kept in the file's "meta" table. A file made before the
// version was kept (the three tables, no "meta") is version 1. An older file
// gets the tables and columns that came after it, in one transaction, so a
// kill in the middle leaves it as it was; a newer file, made by a later
// program, is never written by this one.

#include <QSqlDatabase>
#include <QString>
#include <span>

namespace catalogue_schema {

// The version this program makes and writes.
inline constexpr int kCurrentVersion = 1;

// The names of the columns, shared by the tables that have the same field.
namespace column {
inline constexpr char kId[] = "id";
inline constexpr char kMode[] = "mode";
inline constexpr char kDatabase[] = "database";
inline constexpr char kPath[] = "path";
inline constexpr char kPosition[] = "position";
inline constexpr char kStarted[] = "started";
inline constexpr char kFinished[] = "finished";
inline constexpr char kServerFinished[] = "server_finished";
inline constexpr char kSize[] = "size";
inline constexpr char kSha256[] = "sha256";
inline constexpr char kServerChecksums[] = "server_checksums";
inline constexpr char kProof[] = "proof";
inline constexpr char kReason[] = "reason";
inline constexpr char kNotes[] = "notes";
inline constexpr char kRunner[] = "runner";
inline constexpr char kGone[] = "gone";
inline constexpr char kGoneReason[] = "gone_reason";
inline constexpr char kBackupId[] = "backup_id";
inline constexpr char kTarget[] = "target";
inline constexpr char kName[] = "name";
inline constexpr char kLocation[] = "location";
inline constexpr char kFirstSeen[] = "first_seen";
inline constexpr char kKey[] = "key";
inline constexpr char kValue[] = "value";
}  // namespace column

struct Column {
    const char* name;
    // Type and constraints as CREATE TABLE takes them. A column added to an
    // existing table (since > 1) is added by ALTER TABLE, so it must allow
    // NULL or have a DEFAULT.
    const char* declaration;
    int since = 1;
};

struct Table {
    const char* name;
    std::span<const Column> columns;
    int since = 1;
};

inline constexpr char kBackups[] = "backups";
inline constexpr char kSecondCopies[] = "second_copies";
inline constexpr char kUnknownFiles[] = "unknown_files";
inline constexpr char kMeta[] = "meta";

inline constexpr Column kBackupColumns[] = {
    {column::kId, "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {column::kMode, "TEXT NOT NULL"},
    {column::kDatabase, "TEXT NOT NULL"},
    {column::kPath, "TEXT NOT NULL"},
    {column::kPosition, "INTEGER NOT NULL"},
    {column::kStarted, "TEXT"},
    {column::kFinished, "TEXT"},
    {column::kServerFinished, "TEXT"},
    {column::kSize, "INTEGER"},
    {column::kSha256, "TEXT"},
    {column::kServerChecksums, "INTEGER NOT NULL DEFAULT 0"},
    {column::kProof, "TEXT NOT NULL"},
    {column::kReason, "TEXT"},
    {column::kNotes, "TEXT"},
    {column::kRunner, "TEXT NOT NULL"},
    {column::kGone, "TEXT"},
    {column::kGoneReason, "TEXT"},
};

// A second copy names its backup's row; the backup's row never goes, it is
// only marked gone, so the reference always holds.
inline constexpr Column kSecondCopyColumns[] = {
    {column::kId, "INTEGER PRIMARY KEY AUTOINCREMENT"},
    {column::kBackupId, "INTEGER NOT NULL REFERENCES backups(id)"},
    {column::kTarget, "TEXT NOT NULL"},
    {column::kName, "TEXT NOT NULL"},
    {column::kLocation, "TEXT NOT NULL"},
    {column::kStarted, "TEXT"},
    {column::kFinished, "TEXT"},
    {column::kSize, "INTEGER"},
    {column::kSha256, "TEXT"},
    {column::kProof, "TEXT NOT NULL"},
    {column::kReason, "TEXT"},
    {column::kGone, "TEXT"},
    {column::kGoneReason, "TEXT"},
};

inline constexpr Column kUnknownFileColumns[] = {
    {column::kPath, "TEXT PRIMARY KEY"},
    {column::kFirstSeen, "TEXT NOT NULL"},
};

// The file's own facts by key; "schema_version" is the only one so far.
inline constexpr Column kMetaColumns[] = {
    {column::kKey, "TEXT PRIMARY KEY"},
    {column::kValue, "TEXT NOT NULL"},
};

inline constexpr Table kMetaTable{kMeta, kMetaColumns};

inline constexpr Table kTables[] = {
    {kBackups, kBackupColumns},
    {kSecondCopies, kSecondCopyColumns},
    {kUnknownFiles, kUnknownFileColumns},
    kMetaTable,
};

// A version of the file and the tables it has (the meta table among them).
struct Schema {
    int version;
    std::span<const Table> tables;
};

inline constexpr Schema kSchema{kCurrentVersion, kTables};

// Whether a call only reads the catalogue or also writes it.
enum class CatalogueUse { Read, Write };

// Makes the catalogue in database ready for use as schema, inside the
// caller's transaction: an empty file gets every table; an older
// file gets what came after it; a file of version 1 without "meta" is
// stamped when written. A newer file is left as it is: it may be read (its
// later columns are not looked at) but not written. Returns an empty text
// when ready, otherwise why not, in the user's words.
QString PrepareCatalogue(QSqlDatabase& database, CatalogueUse use, const Schema& schema = kSchema);

// "备份记录是较新版本的程序建立的（第 N 版，本程序只认识到第 M 版）…".
QString NewerCatalogueText(int version, int known = kCurrentVersion);

}  // namespace catalogue_schema
