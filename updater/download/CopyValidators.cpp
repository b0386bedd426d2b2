/*
 * Keeps, in a hidden side file next to a partly downloaded copy, the server's ETag, Last-Modified
 * and total size plus the manifest's date-time, so a later run can tell whether the copy may be
 * resumed. The record is written whole, read back line by line under a fixed first line, compared
 * by CopyMayResume, and IfRangeValue picks the validator sent back with a ranged request.
 */
#include "CopyValidators.h"

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "FileReplace.h"
#include "TextRules.h"

namespace {

constexpr char kSuffix[] = ".validators";
constexpr QByteArrayView kFirstLine = "novaroll copy validators 1";

// One value per line: a server's header could never add a line of its own,
// since header values never hold CR or LF.
QByteArray lineOf(QByteArrayView key, const QByteArray& value) {
    return key.toByteArray() + ' ' + value + '\n';
}

}  // namespace

QString ValidatorsPathFor(const QString& copyPath) {
    const QFileInfo copy(copyPath);
    // For /tmp/a.pkg this gives /tmp/.a.pkg.validators.
    return copy.path() + QStringLiteral("/.") + copy.fileName() + QLatin1String(kSuffix);
}

bool IsValidatorsFileName(const QString& name) {
    return name.startsWith('.') && name.endsWith(QLatin1String(kSuffix));
}

std::optional<CopyValidators> ReadCopyValidators(const QString& copyPath) {
    QFile file(ValidatorsPathFor(copyPath));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> lines = file.readAll().split('\n');
    // A missing or different first line means no record, so a file in another format is never
    // used.
    if (lines.value(0) != kFirstLine) return std::nullopt;
    CopyValidators validators;
    for (const QByteArray& line : lines.mid(1)) {
        const qsizetype space = line.indexOf(' ');
        const QByteArray key = space < 0 ? line : line.left(space);
        const QByteArray value = space < 0 ? QByteArray() : line.mid(space + 1);
        // Unknown keys are skipped, and a repeated key keeps its last value.
        if (key == "etag") {
            validators.etag = value;
        } else if (key == "last-modified") {
            validators.lastModified = value;
        } else if (key == "total") {
            validators.total = parseBoundedDecimal(value, std::numeric_limits<qint64>::max());
            // A total that is not plain decimal voids the whole record rather than leaving the
            // total unknown.
            if (!validators.total) return std::nullopt;
        } else if (key == "datetime") {
            validators.manifestDateTime = QString::fromUtf8(value);
        }
    }
    return validators;
}

Outcome WriteCopyValidators(const QString& copyPath, const CopyValidators& validators) {
    QByteArray text = kFirstLine.toByteArray() + '\n';
    text += lineOf("etag", validators.etag);
    text += lineOf("last-modified", validators.lastModified);
    // Without a total the line is left out, so the record read back has no total and CopyMayResume
    // refuses it.
    if (validators.total) text += lineOf("total", QByteArray::number(*validators.total));
    text += lineOf("datetime", validators.manifestDateTime.toUtf8());
    try {
        replaceFileWith(
            std::filesystem::path(QFile::encodeName(ValidatorsPathFor(copyPath)).toStdString()),
            text.toStdString());
    } catch (const std::system_error& error) {
        return Failure(QString::fromLocal8Bit(error.what()));
    }
    return {};
}

void RemoveCopyValidators(const QString& copyPath) {
    QFile::remove(ValidatorsPathFor(copyPath));
}

bool CopyMayResume(const std::optional<CopyValidators>& stored, const CopyValidators& now,
                   qint64 copySize) {
    if (!stored || !now.total || !stored->total || *stored->total != *now.total) return false;
    // A copy longer than the file cannot be a prefix of it.
    if (copySize > *now.total) return false;
    if (stored->manifestDateTime != now.manifestDateTime) return false;
    // When the server now gives any validator, both must match exactly; with none, only a
    // non-blank manifest date-time, already found equal, vouches for the file.
    if (!now.etag.isEmpty() || !now.lastModified.isEmpty())
        return stored->etag == now.etag && stored->lastModified == now.lastModified;
    return !now.manifestDateTime.trimmed().isEmpty();
}

QByteArray IfRangeValue(const CopyValidators& validators) {
    // A weak ETag (W/ prefix) may not be used in If-Range, so Last-Modified goes instead, empty
    // when there is none.
    if (!validators.etag.isEmpty() && !validators.etag.startsWith("W/")) return validators.etag;
    return validators.lastModified;
}
