#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "ManifestFormat.h"
#include "Outcome.h"

// The rules of one update run that need no window, network or thread: where a
// listed file goes, whether the server's copy is newer, and what is recorded.
//
// Date-times here are wall-clock values, as the manifest's (WallClockTime in
// ManifestFormat.h), which also holds how each value of the manifest is
// written and read.

// The server's folder of the update: host + kUpdateServerFolder. host is
// "name[:port]", asked over plain http, or a base address with its scheme,
// "https://name[:port]" (or "http://..."), asked as it says.
QString UpdateBaseAddress(const QString& host);

// Where the manifest of the last run is kept: programFolder (ending in "/") +
// "update/update.ini". Every listed file is checked against it, so no download
// lands on the list being read.
QString StoredManifestPath(const QString& programFolder);

// Where one listed file lives. Built only for names and folders that stay inside
// the program folder.
struct UpdateFilePaths {
    QString installed;  // program folder + DIR + name
    QString temporary;  // program folder + "update/" + name, kept between runs
    QString address;    // base address + name, unescaped
};

// A section name names one file in one folder: not empty, not "." or "..", no
// separator, no drive prefix, no control character.
bool IsSafeFileName(const QString& name);

// Why a "DIR" would place a file outside the program folder; nothing for one
// that stays inside. Refused: a ".." part (climbs out), a ":" (a drive, or an
// address with a host), a part of only blanks and dots (empty once Windows
// has trimmed it) and any control character.
std::optional<QString> DirValueRefusal(const QString& dirValue);
bool IsSafeDirValue(const QString& dirValue);

// The paths of one file, or nothing when the name or DIR could place a file
// outside the program folder or onto the update folder's own files (the
// temporary copy or the stored manifest). programFolder ends in "/". DIR is
// joined with no separator added, as the manifest has always been written with
// a trailing one.
std::optional<UpdateFilePaths> PathsOfUpdateFile(const QString& programFolder,
                                                 const QString& baseAddress,
                                                 const QString& dirValue, const QString& name);

// The last-write time of a regular file in local wall-clock time, cut to the
// two-second resolution the server's times were always compared at (10:30:01
// counts as 10:30:00). False when there is no such file; a folder is no file.
bool GetLocalFileTime(const QString& path, QDateTime* time);

// Whether an existing local file is replaced: only when the server's
// "datetime" is strictly later. An unreadable "datetime" keeps the working file.
bool ServerCopyIsNewer(const QString& serverDateTime, const QDateTime& localTime);

// Whether the file at path has the given SHA-256 (a manifest's "sha256", any
// case); a failure, with the system's words, when the file cannot be read,
// which is not the same as other bytes.
Result<bool> FileMatchesSha256(const QString& path, const QString& expectedHex);
// The same, false when the file cannot be read.
bool FileHasSha256(const QString& path, const QString& expectedHex);
