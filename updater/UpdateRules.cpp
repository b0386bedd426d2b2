#include "UpdateRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <limits>

#include "CopyValidators.h"
#include "Gb18030.h"
#include "RunLock.h"
#include "TextRules.h"

namespace {

// "C:" and the like: absolute or drive-relative where the manifest was written.
bool hasDrivePrefix(const QString& text) {
    return text.size() >= 2 && text[1] == ':' && text[0].isLetter();
}

QDateTime wallClock(const QDate& date, const QTime& time) {
    return QDateTime(date, time, Qt::UTC);
}

}  // namespace

QString UpdateBaseAddress(const QString& host) {
    QString base = host.trimmed();
    while (base.endsWith('/')) base.chop(1);
    const bool hasScheme = base.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                           base.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return (hasScheme ? base : QStringLiteral("http://") + base) +
           QStringLiteral("/update/QV_Lodvik/");
}

QString StoredManifestPath(const QString& programFolder) {
    return programFolder + QStringLiteral("update/update.ini");
}

QString NormalisedDirValue(const QString& dirValue) {
    QString dir = dirValue;
    dir.replace('\\', '/');
    const bool trailing = dir.endsWith('/');
    QStringList parts = dir.split('/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty()) return {};
    return parts.join('/') + (trailing ? QStringLiteral("/") : QString());
}

bool IsSafeFileName(const QString& name) {
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           !name.contains('\\') && !hasDrivePrefix(name) && !hasControlCharacter(QStringView(name));
}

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
    if (relative.split('/').contains(QStringLiteral(".."))) return std::nullopt;

    UpdateFilePaths paths;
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

std::optional<QDateTime> ParseManifestDateTime(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;

    // The forms a Chinese Windows server writes, with either separator.
    static const QRegularExpression windowsForm(QStringLiteral(
        R"(^(\d{4})([-/])(\d{1,2})\2(\d{1,2})(?:\s+(\d{1,2}):(\d{1,2})(?::(\d{1,2}))?)?$)"));
    const QRegularExpressionMatch match = windowsForm.match(trimmed);
    if (match.hasMatch()) {
        const QDate date(match.captured(1).toInt(), match.captured(3).toInt(),
                         match.captured(4).toInt());
        QTime time(0, 0);
        if (match.hasCaptured(5))
            time = QTime(match.captured(5).toInt(), match.captured(6).toInt(),
                         match.hasCaptured(7) ? match.captured(7).toInt() : 0);
        if (date.isValid() && time.isValid()) return wallClock(date, time);
        return std::nullopt;
    }

    const QLocale locale = QLocale::system();
    for (QLocale::FormatType format :
         {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
        const QDateTime parsed = locale.toDateTime(trimmed, format);
        if (parsed.isValid()) return wallClock(parsed.date(), parsed.time());
    }
    return std::nullopt;
}

bool GetLocalFileTime(const QString& path, QDateTime* time) {
    const QFileInfo info(path);
    if (!info.isFile()) return false;
    const QDateTime local = info.lastModified().toLocalTime();
    const QTime clock = local.time();
    *time = wallClock(local.date(), QTime(clock.hour(), clock.minute(), clock.second() & ~1));
    return true;
}

bool ServerCopyIsNewer(const QString& serverDateTime, const QDateTime& localTime) {
    const std::optional<QDateTime> server = ParseManifestDateTime(serverDateTime);
    return server && *server > localTime;
}

QString DateStampText(const QByteArray& body) {
    const QString text = fromGb18030(body).trimmed();
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    return lineEnd < 0 ? text : text.left(lineEnd).trimmed();
}

bool ParseManifestMode(const QString& text, std::optional<unsigned>* mode) {
    const QString trimmed = text.trimmed();
    mode->reset();
    if (trimmed.isEmpty()) return true;
    if (trimmed == QLatin1String("644")) *mode = 0644;
    if (trimmed == QLatin1String("755")) *mode = 0755;
    return mode->has_value();
}

bool ParseManifestSize(const QString& text, std::optional<qint64>* size) {
    const QString trimmed = text.trimmed();
    size->reset();
    if (trimmed.isEmpty()) return true;
    *size = parseBoundedDecimal(QStringView(trimmed), std::numeric_limits<qint64>::max());
    return size->has_value();
}

Result<bool> FileMatchesSha256(const QString& path, const QString& expectedHex) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return Failure(file.errorString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return Failure(file.errorString());
    return QString::fromLatin1(hash.result().toHex())
               .compare(expectedHex.trimmed(), Qt::CaseInsensitive) == 0;
}

bool FileHasSha256(const QString& path, const QString& expectedHex) {
    const Result<bool> matches = FileMatchesSha256(path, expectedHex);
    return matches.ok() && matches.value();
}
