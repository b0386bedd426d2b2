/*
 * Turns a release folder into the files and manifest of one publishing. The calls run in a fixed
 * order on one vector of ReleaseFile. ListReleaseFiles fills in the names, folders and source
 * facts. CopyReleaseFiles writes the copies and fills in digest and size from them, and
 * AssignPublishTimes needs those digests to choose each time. ReleaseManifestBytes then writes
 * every field, and CheckManifestReadsBack rereads the written bytes; each step throws PublishError
 * at the first problem.
 */
#include "ReleaseManifest.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <algorithm>
#include <optional>

#include "FileSha256.h"
#include "Gb18030.h"
#include "ManifestFormat.h"
#include "ManifestTrust.h"
#include "PublishError.h"
#include "SettingsFile.h"
#include "UpdateRules.h"

namespace {
// The mode of an executable file; any other is installed with the updater's default.
constexpr unsigned kExecutableMode = 0755;
}  // namespace

void AssignPublishTimes(std::vector<ReleaseFile>& files, const QString& previousManifest,
                        const QDateTime& now) {
    // The previous manifest may be missing. In that case every file keeps the current time, and
    // the SettingsFile below is not read.
    const bool hasPrevious = QFileInfo(previousManifest).isFile();
    const SettingsFile previous(previousManifest);
    for (ReleaseFile& file : files) {
        file.datetime = ManifestDateTimeText(now);
        if (!hasPrevious) continue;
        const QString previousTime = previous.readText(file.name, kFileTimeKey, {});
        // Sections are looked up by name alone, which works because ListReleaseFiles allows each
        // name once. Digests are compared parsed rather than as text.
        const bool unchanged =
            previous.readText(file.name, kFileDirKey, kFileDirDefault) == file.dirValue &&
            ParseManifestDigest(previous.readText(file.name, kFileDigestKey, {})) ==
                ParseManifestDigest(file.sha256);
        // Example: if the previous manifest lists app.dll with the same DIR, the same digest and a
        // readable time, that time is kept. A new digest, a moved folder or an unreadable time
        // leaves the current time.
        if (unchanged && ParseManifestDateTime(previousTime)) file.datetime = previousTime;
    }
}

std::vector<ReleaseFile> ListReleaseFiles(const QString& releaseFolder) {
    const QDir root(releaseFolder);
    if (!QFileInfo(releaseFolder).isDir())
        throw PublishError(QStringLiteral("%1 is not a folder").arg(releaseFolder));
    std::vector<ReleaseFile> files;
    // Hidden and system files count too, and linked files and folders are walked as if they were
    // real ones.
    QDirIterator it(releaseFolder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        ReleaseFile file;
        file.name = info.fileName();
        file.dirValue = ManifestDirValue(root.relativeFilePath(info.absolutePath()));
        file.relativePath = root.relativeFilePath(info.absoluteFilePath());
        file.sourcePath = info.absoluteFilePath();
        file.modified = info.lastModified();
        file.executable = info.permissions() &
                          (QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther);
        files.push_back(file);
    }
    // Sorting before the checks makes the output order the same on every run. It also fixes which
    // of two clashing files an error names first.
    std::sort(files.begin(), files.end(), [](const ReleaseFile& a, const ReleaseFile& b) {
        return std::pair(a.dirValue, a.name) < std::pair(b.dirValue, b.name);
    });

    QHash<QString, QString> folderOfName;
    for (const ReleaseFile& file : files) {
        const QString& shown = file.relativePath;
        for (const QString& page : UpdateServerPageNames())
            if (file.name.compare(page, Qt::CaseInsensitive) == 0)
                throw PublishError(
                    QStringLiteral("%1: the update server's own page %2 cannot be a file")
                        .arg(shown, page));
        if (!IsSafeFileName(file.name) || !IsSafeDirValue(file.dirValue))
            throw PublishError(
                QStringLiteral("%1: the updater refuses this name or folder").arg(shown));
        // Names are keyed in lower case. So "bin/App.exe" and "lib/app.exe" both map to "app.exe",
        // and the second throws, naming the first one's path from folderOfName.
        const QString key = file.name.toLower();
        if (folderOfName.contains(key))
            throw PublishError(QStringLiteral("%1 and %2: one name in two folders; the server "
                                              "holds every file side by side")
                                   .arg(folderOfName.value(key), shown));
        folderOfName.insert(key, shown);
    }
    return files;
}

void CopyReleaseFiles(std::vector<ReleaseFile>& files, const QString& outFolder) {
    if (!QDir().mkpath(outFolder))
        throw PublishError(QStringLiteral("cannot create the folder %1").arg(outFolder));
    for (ReleaseFile& file : files) {
        QFile source(file.sourcePath);
        if (!source.open(QIODevice::ReadOnly))
            throw PublishError(
                QStringLiteral("cannot read %1: %2").arg(file.sourcePath, source.errorString()));
        const QString target = QDir(outFolder).filePath(file.name);
        // QSaveFile writes to a temporary file and replaces the target only on commit. A failed
        // copy therefore leaves any earlier file of that name as it was.
        QSaveFile copy(target);
        if (!copy.open(QIODevice::WriteOnly))
            throw PublishError(
                QStringLiteral("cannot write %1: %2").arg(target, copy.errorString()));
        QByteArray block;
        // Reads in 1 MiB blocks until read returns nothing. A short write stops the loop, and
        // QSaveFile then refuses the commit below; a read error is caught through source.error().
        while (!(block = source.read(1 << 20)).isEmpty())
            if (copy.write(block) != block.size()) break;
        if (source.error() != QFileDevice::NoError || !copy.commit())
            throw PublishError(QStringLiteral("cannot copy %1 to %2").arg(file.sourcePath, target));
        // The committed copy is opened again because setFileTime works only on an open file; this
        // carries over the release file's own time.
        QFile written(target);
        if (!written.open(QIODevice::ReadWrite) ||
            !written.setFileTime(file.modified, QFileDevice::FileModificationTime))
            throw PublishError(QStringLiteral("cannot set the time of %1").arg(target));
        // Of the bytes written, so the digest and size are those of the file served.
        const Result<FileDigest> digest = FileSha256(target);
        if (!digest.ok())
            throw PublishError(
                QStringLiteral("cannot read %1 back: %2").arg(target, digest.reason()));
        file.sha256 = ManifestDigestText(digest.value().sha256);
        file.size = digest.value().size;
    }
}

QByteArray ReleaseManifestBytes(const std::vector<ReleaseFile>& files, qint64 serial,
                                const QDateTime& expiresUtc) {
    QString text;
    // The terms section comes first, and each file section follows after a blank line, in the
    // listed order. CheckManifestReadsBack expects exactly this order of sections.
    text += '[' + kManifestTermsSection + "]\r\n";
    text += kManifestSerialKey + '=' + ManifestSerialText(serial) + "\r\n";
    text += kManifestExpiresKey + '=' + ManifestExpiryText(expiresUtc) + "\r\n";
    for (const ReleaseFile& file : files) {
        text += "\r\n[" + file.name + "]\r\n";
        text += kFileDirKey + '=' + file.dirValue + "\r\n";
        text += kFileTimeKey + '=' + file.datetime + "\r\n";
        text += kFileDigestKey + '=' + file.sha256 + "\r\n";
        text += kFileSizeKey + '=' + ManifestSizeText(file.size) + "\r\n";
        // Only executable files carry a mode line, and the read-back check requires it to be
        // absent for all other files.
        if (file.executable)
            text += kFileModeKey + '=' + ManifestModeText(kExecutableMode) + "\r\n";
    }
    return toGb18030(text);
}

void CheckManifestReadsBack(const QString& manifestPath, const std::vector<ReleaseFile>& files,
                            qint64 serial, const QDateTime& expiresUtc) {
    const SettingsFile manifest(manifestPath);
    auto differs = [](const QString& what) {
        return PublishError(
            QStringLiteral("the updater would read the manifest differently: %1").arg(what));
    };
    QStringList expectedSections{kManifestTermsSection};
    for (const ReleaseFile& file : files) expectedSections.append(file.name);
    if (manifest.sectionNames() != expectedSections)
        throw differs(QStringLiteral("the file names"));
    if (ParseManifestSerial(manifest.readText(kManifestTermsSection, kManifestSerialKey, {})) !=
            serial ||
        ParseManifestExpiry(manifest.readText(kManifestTermsSection, kManifestExpiresKey, {})) !=
            expiresUtc.toUTC())
        throw differs(QStringLiteral("the serial or the expiry"));

    // Any program folder will do: only where the file lands below it counts.
    const QString programFolder = QStringLiteral("/program/");
    for (const ReleaseFile& file : files) {
        const QString dir = manifest.readText(file.name, kFileDirKey, kFileDirDefault);
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(programFolder, QString(), dir, file.name);
        // Example: relativePath "bin/a.dll" must land at "/program/bin/a.dll". A DIR that the
        // reader resolves elsewhere, or refuses, throws.
        if (!paths || paths->installed != QDir::cleanPath(programFolder + file.relativePath))
            throw differs(file.relativePath + ": its folder");
        const std::optional<QDateTime> time = ParseManifestDateTime(file.datetime);
        // Times are compared as parsed values, so only a difference in meaning counts. The digest
        // below, by contrast, must match its text exactly.
        if (!time || ParseManifestDateTime(manifest.readText(file.name, kFileTimeKey, {})) != time)
            throw differs(file.relativePath + ": its time");
        if (manifest.readText(file.name, kFileDigestKey, {}) != file.sha256)
            throw differs(file.relativePath + ": its digest");
        std::optional<qint64> size;
        if (!ParseManifestSize(manifest.readText(file.name, kFileSizeKey, {}), &size) ||
            size != file.size)
            throw differs(file.relativePath + ": its size");
        std::optional<unsigned> mode;
        // A non-executable file must have no mode, since the expected value there is nullopt. An
        // executable one must read back as 0755.
        if (!ParseManifestMode(manifest.readText(file.name, kFileModeKey, {}), &mode) ||
            mode != (file.executable ? std::optional<unsigned>(kExecutableMode) : std::nullopt))
            throw differs(file.relativePath + ": its mode");
    }
}
