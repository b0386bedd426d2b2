#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <optional>

// The rules of one update run that need no window, network or thread: where a
// listed file goes, whether the server's copy is newer, and what is recorded.
//
// Date-times here are wall-clock values of the local time zone with no zone
// attached (the manifest's "datetime" carries none), held in QDateTime with
// Qt::UTC only so that two of them compare as plain calendar values.

// "http://" + host + "/update/QV_Lodvik/"; the host may carry ":port".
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

// A manifest "DIR" with its "\" turned into "/".
QString NormalisedDirValue(const QString& dirValue);

// A section name names one file in one folder: not empty, not "." or "..", no
// separator, no drive prefix, no control character.
bool IsSafeFileName(const QString& name);

// A "DIR" relative to the program folder: empty or exactly one separator (the
// program folder itself), otherwise no leading separator, no drive prefix, no
// ".." part and no control character. The server decides nothing outside the
// program folder.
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

// Whether the file at path has the given SHA-256 (hexadecimal, any case).
// False when the file cannot be read.
bool FileHasSha256(const QString& path, const QString& expectedHex);
