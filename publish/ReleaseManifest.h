#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

// A release folder laid out as the program folder should be after the update,
// turned into what the update server serves: every file side by side (the
// updater asks for each by its name alone), the manifest that tells where
// each one goes, and nothing else.

struct ReleaseFile {
    QString name;             // the file's name, its section in the manifest
    QString dirValue;         // its "DIR": ManifestDirValue of its folder
    QString relativePath;     // where it lies in the release folder, "/"-separated
    QString sourcePath;       // the same, absolute
    QDateTime modified;       // its last-write time in the release folder
    QString sha256;           // its "sha256", of the bytes published
    QString datetime;         // its "datetime": when these bytes were first published
    qint64 size = 0;          // of the bytes published; no download grows a copy past it
    bool executable = false;  // any execute bit: installed with mode 755
};

// Every file below releaseFolder, ordered by folder and name. Throws
// PublishError for what the updater could not receive as listed: two files
// of one name (in any case of letters) in different folders, since the server
// holds them side by side; a name the updater refuses; and the names of the
// server's own pages (the manifest, its signature, the date text).
std::vector<ReleaseFile> ListReleaseFiles(const QString& releaseFolder);

// Copies each file into outFolder under its name, keeping its time, and
// records the SHA-256 of the bytes written. Throws PublishError.
void CopyReleaseFiles(std::vector<ReleaseFile>& files, const QString& outFolder);

// Sets each file's "datetime". The updater fetches a file only when this is
// later than its installed copy, whose time is when it was downloaded, so a
// file with new bytes gets the time of this publishing (its own time may
// well be older than a copy some client fetched since); a file the previous
// manifest listed with the same folder and digest keeps that manifest's time,
// so nobody fetches it again. previousManifest may be missing.
void AssignPublishTimes(std::vector<ReleaseFile>& files, const QString& previousManifest,
                        const QDateTime& now);

// The manifest in the format the updater reads, as GB18030 bytes with CR LF
// lines: the terms section, then one section per file with DIR, datetime,
// sha256, size, and mode=755 for an executable file.
QByteArray ReleaseManifestBytes(const std::vector<ReleaseFile>& files, qint64 serial,
                                const QDateTime& expiresUtc);

// Reads a written manifest back through the updater's own reader and checks
// that it lists exactly these files, each with its folder, time, digest, size
// and mode,
// and the terms as given, so a name the reader would take differently is
// found before anything is signed. Throws PublishError naming the first
// difference.
void CheckManifestReadsBack(const QString& manifestPath, const std::vector<ReleaseFile>& files,
                            qint64 serial, const QDateTime& expiresUtc);
