#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

#include "Outcome.h"

// The rules of one update run that need no window, network or thread: where a
// listed file goes, whether the server's copy is newer, and what is recorded.
//
// Date-times here are wall-clock values of the local time zone with no zone
// attached (the manifest's "datetime" carries none), held in QDateTime with
// Qt::UTC only so that two of them compare as plain calendar values.

// The server's folder of the update: host + "/update/QV_Lodvik/". host is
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

// A manifest "DIR" as the Windows tools read it, where the program folder, DIR
// and the name are joined and a doubled separator counts as one: "\" turned
// into "/", leading separators dropped and runs of them made one, "." parts
// dropped. "\plugins\", "\\plugins\" and "plugins\\" all become "plugins/";
// "\" and "" become "" (the program folder itself). A trailing separator
// stays, since none is added between DIR and the name.
QString NormalisedDirValue(const QString& dirValue);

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

// A manifest "datetime": "2024-06-19 15:30:00", "2024/6/19 15:30:00", either
// without seconds or without the time, or the system locale's own short, long or
// narrow form. Nothing for anything else, the empty text included.
std::optional<QDateTime> ParseManifestDateTime(const QString& text);

// The last-write time of a regular file in local wall-clock time, cut to the
// two-second resolution the server's times were always compared at (10:30:01
// counts as 10:30:00). False when there is no such file; a folder is no file.
bool GetLocalFileTime(const QString& path, QDateTime* time);

// Whether an existing local file is replaced: only when the server's
// "datetime" is strictly later. An unreadable "datetime" keeps the working file.
bool ServerCopyIsNewer(const QString& serverDateTime, const QDateTime& localTime);

// The text of "Date.txt" as it goes into MySet.ini: GB18030 bytes, trimmed, and
// only its first line, so a value from the network can never add lines (keys or
// sections) to the settings file.
QString DateStampText(const QByteArray& body);

// A manifest "mode": the permission bits a new file is installed with. Only
// "644" and "755" are taken; an absent key (empty text) names none. False for
// anything else, which refuses the file: set-id bits, group or world writing
// and the like are never the server's to give.
bool ParseManifestMode(const QString& text, std::optional<unsigned>* mode);

// A manifest "size": the file's length in bytes, which no download grows a
// copy past. An absent key (empty text) names none; false for a value that is
// not a whole number.
bool ParseManifestSize(const QString& text, std::optional<qint64>* size);

// Whether the file at path has the given SHA-256 (hexadecimal, any case); a
// failure, with the system's words, when the file cannot be read, which is
// not the same as other bytes.
Result<bool> FileMatchesSha256(const QString& path, const QString& expectedHex);
// The same, false when the file cannot be read.
bool FileHasSha256(const QString& path, const QString& expectedHex);
