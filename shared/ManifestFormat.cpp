/*
 * Reads and writes the text forms of manifest fields: serial, expiry, folder, date-time, digest,
 * size, mode and date stamp. Each writer has a parser that accepts what it writes; parsers return
 * nullopt, or false with the value reset, for text they refuse.
 */
#include "ManifestFormat.h"

#include <QLocale>
#include <QRegularExpression>
#include <limits>

#include "Gb18030.h"
#include "TextRules.h"

namespace {

// The largest number of eighteen digits: a serial always fits that many.
constexpr qint64 kLargestManifestSerial = 999'999'999'999'999'999;

const QString kExpiryFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ssZ");
const QString kDateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kDateStampFormat = QStringLiteral("yyyy-MM-dd");
constexpr qsizetype kDigestBytes = 32;

}  // namespace

QStringList UpdateServerPageNames() {
    return {kManifestPageName, kManifestSignatureName, kDateStampPageName};
}

bool IsManifestTermsSection(const QString& sectionName) {
    return sectionName.trimmed().compare(kManifestTermsSection, Qt::CaseInsensitive) == 0;
}

QString ManifestSerialText(qint64 serial) {
    return QString::number(serial);
}

std::optional<qint64> ParseManifestSerial(const QString& text) {
    // Refuses any serial above eighteen nines.
    return parseBoundedDecimal(QStringView(text), kLargestManifestSerial);
}

QString ManifestExpiryText(const QDateTime& utc) {
    return utc.toUTC().toString(kExpiryFormat);
}

std::optional<QDateTime> ParseManifestExpiry(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}Z$"));
    if (!form.match(text).hasMatch()) return std::nullopt;
    // Only the first nineteen characters are parsed; the trailing Z is already checked by the
    // pattern.
    QDateTime utc = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!utc.isValid()) return std::nullopt;
    // The parsed fields are taken as UTC as they stand, with no conversion from local time.
    utc.setTimeSpec(Qt::UTC);
    // Read back as written, so a date that Qt would roll over is refused.
    if (ManifestExpiryText(utc) != text) return std::nullopt;
    return utc;
}

QString ManifestDirValue(const QString& relativeFolder) {
    // "sub/dir" becomes "sub\dir\"; an empty folder or "." gives the default value.
    if (relativeFolder.isEmpty() || relativeFolder == ".") return kFileDirDefault;
    QString dir = relativeFolder;
    return dir.replace('/', '\\') + '\\';
}

QString NormalisedDirValue(const QString& dirValue) {
    QString dir = dirValue;
    dir.replace('\\', '/');
    const bool trailing = dir.endsWith('/');
    // Empty parts and "." go, ".." stays: "a\.\b\" becomes "a/b/", and "." or "\" alone becomes
    // empty.
    QStringList parts = dir.split('/', Qt::SkipEmptyParts);
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty()) return {};
    return parts.join('/') + (trailing ? QStringLiteral("/") : QString());
}

QDateTime WallClockTime(const QDate& date, const QTime& time) {
    // The fields are kept as written and only labelled UTC, so two such times compare the same
    // whatever the local zone.
    return QDateTime(date, time, Qt::UTC);
}

QString ManifestDateTimeText(const QDateTime& time) {
    return time.toLocalTime().toString(kDateTimeFormat);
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
        // An out-of-range field, such as month 13 or hour 25, makes the date or time invalid and
        // the text is refused.
        if (date.isValid() && time.isValid()) return WallClockTime(date, time);
        return std::nullopt;
    }

    const QLocale locale = QLocale::system();
    // Tried in this order; the first valid reading wins.
    for (QLocale::FormatType format :
         {QLocale::ShortFormat, QLocale::LongFormat, QLocale::NarrowFormat}) {
        const QDateTime parsed = locale.toDateTime(trimmed, format);
        if (parsed.isValid()) return WallClockTime(parsed.date(), parsed.time());
    }
    return std::nullopt;
}

QString ManifestDigestText(const QByteArray& sha256) {
    return QString::fromLatin1(sha256.toHex());
}

std::optional<QByteArray> ParseManifestDigest(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{%1}$").arg(2 * kDigestBytes));
    if (!hex.match(text).hasMatch()) return std::nullopt;
    // Exactly 64 hex digits in either case, giving the 32 bytes.
    return QByteArray::fromHex(text.toLatin1());
}

QString ManifestSizeText(qint64 size) {
    return QString::number(size);
}

bool ParseManifestSize(const QString& text, std::optional<qint64>* size) {
    const QString trimmed = text.trimmed();
    size->reset();
    // Empty text means no size and is accepted.
    if (trimmed.isEmpty()) return true;
    *size = parseBoundedDecimal(QStringView(trimmed), std::numeric_limits<qint64>::max());
    return size->has_value();
}

QString ManifestModeText(unsigned mode) {
    return QString::number(mode, 8);
}

bool ParseManifestMode(const QString& text, std::optional<unsigned>* mode) {
    const QString trimmed = text.trimmed();
    mode->reset();
    if (trimmed.isEmpty()) return true;
    // Only "644" and "755" pass: the text must match the octal form with no leading zero, so
    // "0644" is refused.
    for (unsigned allowed : {0644u, 0755u})
        if (trimmed == ManifestModeText(allowed)) *mode = allowed;
    return mode->has_value();
}

QByteArray DateStampBytes(const QDateTime& time) {
    // The date alone with a CRLF line end, in Latin-1.
    return time.toString(kDateStampFormat).toLatin1() + "\r\n";
}

QString DateStampText(const QByteArray& body) {
    const QString text = fromGb18030(body).trimmed();
    const qsizetype lineEnd = text.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    // Only the first line counts, trimmed of spaces either side.
    return lineEnd < 0 ? text : text.left(lineEnd).trimmed();
}
