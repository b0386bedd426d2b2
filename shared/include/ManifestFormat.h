#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// What the update server holds besides the files, as novaroll-publish writes
// it and Novaroll reads it: the names of its pages, the sections and keys of
// the manifest (an INI text like MySet.ini), and the format of every value,
// each written and read here and nowhere else.

// ---- The update server's folder and pages ----

// The folder below the server's base address that holds the update.
inline const QString kUpdateServerFolder = QStringLiteral("/update/QV_Lodvik/");
// The manifest: which files the update holds, and where each goes.
inline const QString kManifestPageName = QStringLiteral("QV_Lodvik.htm");
// The manifest's detached signature, beside it.
inline const QString kManifestSignatureName = kManifestPageName + QStringLiteral(".sig");
// The date of the update, which Novaroll records in MySet.ini.
inline const QString kDateStampPageName = QStringLiteral("Date.txt");

// The three, which no file of an update may be named.
QStringList UpdateServerPageNames();

// ---- The manifest's sections and keys ----

// The section holding serial and expiry of a signed manifest. Its name holds
// a separator, which no file name may, so an updater that knows nothing of it
// refuses it as a file.
inline const QString kManifestTermsSection = QStringLiteral("/manifest");
inline const QString kManifestSerialKey = QStringLiteral("serial");
inline const QString kManifestExpiresKey = QStringLiteral("expires");

// Whether a section name is the terms section rather than a file.
bool IsManifestTermsSection(const QString& sectionName);

// Every other section is one file of the program folder, named as the
// section; its keys:
// the folder below the program folder, as the Windows tools write it ...
inline const QString kFileDirKey = QStringLiteral("DIR");
// ... and what an absent one means: the program folder itself.
inline const QString kFileDirDefault = QStringLiteral("\\");
// the file's time, which decides whether the working copy is older;
inline const QString kFileTimeKey = QStringLiteral("datetime");
// its SHA-256 in hexadecimal;
inline const QString kFileDigestKey = QStringLiteral("sha256");
// its length in bytes;
inline const QString kFileSizeKey = QStringLiteral("size");
// the permission bits of a new file, 644 or 755.
inline const QString kFileModeKey = QStringLiteral("mode");

// ---- The values, each written and read ----

// "serial": decimal digits only, a value of at most 18 digits.
QString ManifestSerialText(qint64 serial);
std::optional<qint64> ParseManifestSerial(const QString& text);

// "expires": a UTC time written "2027-01-31T08:00:00Z".
QString ManifestExpiryText(const QDateTime& utc);
std::optional<QDateTime> ParseManifestExpiry(const QString& text);

// "DIR" of a file whose folder below the release folder is relativeFolder
// ("/"-separated; empty or "." for the release folder itself): "\" for the
// program folder itself, else "plugins\sub\", as the Windows tools wrote it.
QString ManifestDirValue(const QString& relativeFolder);

// A "DIR" as the Windows tools read it, where the program folder, DIR and the
// name are joined and a doubled separator counts as one: "\" turned into "/",
// leading separators dropped and runs of them made one, "." parts dropped.
// "\plugins\", "\\plugins\" and "plugins\\" all become "plugins/"; "\" and ""
// become "" (the program folder itself). A trailing separator stays, since
// none is added between DIR and the name.
QString NormalisedDirValue(const QString& dirValue);

// The manifest's date-times are wall-clock values of the local time zone with
// no zone attached ("datetime" carries none), held in QDateTime with Qt::UTC
// only so that two of them compare as plain calendar values.
QDateTime WallClockTime(const QDate& date, const QTime& time);

// "datetime" of a time: its local wall-clock time, "2024-06-19 15:30:00", as
// the updater compares it with its files' times.
QString ManifestDateTimeText(const QDateTime& time);

// A "datetime" as read: "2024-06-19 15:30:00", "2024/6/19 15:30:00", either
// without seconds or without the time, or the system locale's own short, long
// or narrow form, as a wall-clock time. Nothing for anything else, the empty
// text included.
std::optional<QDateTime> ParseManifestDateTime(const QString& text);

// "sha256": the 32 bytes as 64 lower-case hexadecimal digits.
QString ManifestDigestText(const QByteArray& sha256);
// 64 hexadecimal digits in either case as the 32 bytes; nothing for anything
// else.
std::optional<QByteArray> ParseManifestDigest(const QString& text);

// "size": the file's length in bytes, in decimal.
QString ManifestSizeText(qint64 size);
// Which no download grows a copy past. An absent key (empty text) names none;
// false for a value that is not a whole number.
bool ParseManifestSize(const QString& text, std::optional<qint64>* size);

// "mode": the permission bits a new file is installed with, in octal ("755").
QString ManifestModeText(unsigned mode);
// Only "644" and "755" are taken; an absent key (empty text) names none.
// False for anything else, which refuses the file: set-id bits, group or
// world writing and the like are never the server's to give.
bool ParseManifestMode(const QString& text, std::optional<unsigned>* mode);

// ---- The date text ----

// Date.txt of a publishing at that time: its date as the time is given,
// "2026-12-13", and CR LF.
QByteArray DateStampBytes(const QDateTime& time);

// The text of Date.txt as it goes into MySet.ini: GB18030 bytes, trimmed, and
// only its first line, so a value from the network can never add lines (keys or
// sections) to the settings file.
QString DateStampText(const QByteArray& body);
