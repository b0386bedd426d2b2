/*
 * Pure checks that turn a manifest's section name and DIR into the paths and address of one file,
 * decide whether the server's copy is newer, and compare a file with a SHA-256. PathsOfUpdateFile
 * runs IsSafeFileName and IsSafeDirValue first, and IsSafeDirValue is DirValueRefusal without its
 * reason. It then joins the paths and refuses any that land on the update folder's own files.
 * Nothing here fetches or writes anything.
 */
#include "UpdateRules.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "CopyValidators.h"
#include "FileSha256.h"
#include "RunLock.h"
#include "TextRules.h"

namespace {

// "C:" and the like: absolute or drive-relative where the manifest was written.
bool hasDrivePrefix(const QString& text) {
    // "C:x" matches; "C" and ":x" do not. The size test comes before any index is read.
    return text.size() >= 2 && text[1] == ':' && text[0].isLetter();
}

}  // namespace

QString UpdateBaseAddress(const QString& host) {
    QString base = host.trimmed();
    while (base.endsWith('/')) base.chop(1);
    const bool hasScheme = base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return (hasScheme ? base : QStringLiteral("http://") + base) + kUpdateServerFolder;
}

QString StoredManifestPath(const QString& programFolder) {
    return programFolder + QStringLiteral("update/update.ini");
}

bool IsSafeFileName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !hasDrivePrefix(name) && !hasControlCharacter(QStringView(name));
}

// The order of tests decides which reason is shown. "bin\..\x" splits into bin, .., x and is
// refused at "..". A part such as " . " or "..." trims and loses its dots down to nothing, so it
// is refused. A lone "." is allowed.
std::optional<QString> DirValueRefusal(const QString& dirValue) {
    if (hasControlCharacter(QStringView(dirValue))) return QStringLiteral(u"DIR含有控制字符");
    if (dirValue.contains(':')) return QStringLiteral(u"DIR指定了驱动器或主机");
    for (const QString& part :
         QString(dirValue).replace('\\', '/').split('/', Qt::SkipEmptyParts)) {
        if (part == "..") return QStringLiteral(u"DIR指向程序文件夹之外");
        // Windows trims trailing blanks and dots from a name: such a part is
        // no folder at all there.
        if (part != "." && part.trimmed().remove('.').isEmpty())
            return QStringLiteral(u"DIR含有空的文件夹名");
    }
    return std::nullopt;
}

bool IsSafeDirValue(const QString& dirValue) {
    return !DirValueRefusal(dirValue);
}

std::optional<UpdateFilePaths> PathsOfUpdateFile(const QString& programFolder,
                                                 const QString& baseAddress,
                                                 const QString& dirValue, const QString& name) {
    if (!IsSafeFileName(name) || !IsSafeDirValue(dirValue)) return std::nullopt;
    const QString relative = NormalisedDirValue(dirValue) + name;
    // The joined text is split on "/" once more, so no ".." part reaches cleanPath.
    if (relative.split('/').contains(QStringLiteral(".."))) return std::nullopt;

    UpdateFilePaths paths;
    // cleanPath folds "./" and doubled separators, so the equality tests below compare like forms.
    paths.installed = QDir::cleanPath(programFolder + relative);
    paths.temporary = QDir::cleanPath(programFolder + QStringLiteral("update/") + name);
    paths.address = baseAddress + name;
    const QString storedManifest = QDir::cleanPath(StoredManifestPath(programFolder));
    // Installing onto the temporary copy would delete the file just installed;
    // downloading onto the stored manifest would spoil the list being read.
    if (paths.installed == paths.temporary || paths.temporary == storedManifest)
        return std::nullopt;
    // Nor may a listed file take the place of the run's lock or of a copy's
    // validators beside it.
    if (name == RunLock::kFileName || IsValidatorsFileName(name)) return std::nullopt;
    return paths;
}

bool GetLocalFileTime(const QString& path, QDateTime* time) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    // Milliseconds are dropped, and clearing the low bit of the seconds rounds down to even:
    // 10:30:59 becomes 10:30:58.
    const QDateTime local = info.lastModified().toLocalTime();
    const QTime clock = local.time();
    *time = WallClockTime(local.date(), QTime(clock.hour(), clock.minute(), clock.second() & ~1));
    return true;
}

bool ServerCopyIsNewer(const QString& serverDateTime, const QDateTime& localTime) {
    const std::optional<QDateTime> server = ParseManifestDateTime(serverDateTime);
    // An unreadable server time gives false, so the local file stays.
    return server && *server > localTime;
}

Result<bool> FileMatchesSha256(const QString& path, const QString& expectedHex) {
    const Result<FileDigest> digest = FileSha256(path);
    // A read failure is passed on as the outcome, not as a mismatch.
    if (!digest.ok()) return digest.outcome();
    return ParseManifestDigest(expectedHex.trimmed()) == digest.value().sha256;
}

bool FileHasSha256(const QString& path, const QString& expectedHex) {
    const Result<bool> matches = FileMatchesSha256(path, expectedHex);
    // Both an unreadable file and a different digest give false.
    return matches.ok() && matches.value();
}
