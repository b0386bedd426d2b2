/*
 * Builds and parses backup file names of the form stem(mark stamp)mark extension. Stamped
 * assembles every name written here. ReadBackupName reverses it with one anchored pattern and
 * checks the stamp's length against the extension, and StampTime turns the digits back into a
 * local time. FailedBackupPath marks a backup that failed its check.
 */
#include "BackupNames.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The Access data file's name before its extension, which its backups and
// safety copies start with.
const QString kAccessStem = QStringLiteral("QV_Lodvik");
const QString kSafetyMark = QStringLiteral("还原前");
const QString kFailedMark = QStringLiteral("校验失败");
const QString kSqlServerExtension = QStringLiteral(".bak");
const QString kAccessExtension = QStringLiteral(".dat");
// Two digits each of year, month, day, hour (24-hour clock), minute, second.
const QString kMinuteStamp = QStringLiteral("yyMMddHHmm");
const QString kSecondStamp = QStringLiteral("yyMMddHHmmss");

QString Stamped(const QString& stem, const QString& mark, const QDateTime& time,
                const QString& stampFormat, const QString& extension) {
    // "QV_Lodvik", the safety mark, 19 June 2024 at 15:30 and the minute format give
    // "QV_Lodvik(还原前2406191530).bak".
    return stem + '(' + mark + time.toString(stampFormat) + ')' + extension;
}

// The digits of a stamp as a local time; invalid when they name none.
QDateTime StampTime(const QString& digits) {
    // The digits are read two at a time, with the year as 2000 plus the first pair; seconds exist
    // only past ten digits. "2413011200" names month 13 and so gives an invalid time.
    const auto pair = [&](int i) { return digits.mid(2 * i, 2).toInt(); };
    const QDate date(2000 + pair(0), pair(1), pair(2));
    const QTime time(pair(3), pair(4), digits.size() > 10 ? pair(5) : 0);
    if (!date.isValid() || !time.isValid()) return {};
    return QDateTime(date, time);
}

}  // namespace

std::optional<BackupName> ReadBackupName(const QString& fileName) {
    // [0-9], not \d: a stamp is ASCII digits, never another script's.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("(.+)\\((") + QRegularExpression::escape(kSafetyMark) +
        QStringLiteral(")?([0-9]+)\\)(") + QRegularExpression::escape(kFailedMark) +
        QStringLiteral(")?(") + QRegularExpression::escape(kSqlServerExtension) + '|' +
        QRegularExpression::escape(kAccessExtension) + ')'));
    // A folder separator means a path, which is no file name.
    if (fileName.contains('/') || fileName.contains('\\')) return std::nullopt;
    // The captures are: 1, the greedy name part, so "a(1)(2406191530).bak" has database "a(1)"; 2,
    // the safety mark; 3, the digits; 4, the failed mark; 5, the extension, matched
    // case-sensitively.
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch()) return std::nullopt;
    BackupName name;
    name.database = match.captured(1);
    const bool safety = match.hasCaptured(2);
    name.stamp = match.captured(3);
    name.failedCheck = match.hasCaptured(4);
    const bool sqlServer = match.captured(5) == kSqlServerExtension;
    // A .bak name needs ten digits and a .dat name twelve; any other length is rejected.
    if (name.stamp.size() != (sqlServer ? kMinuteStamp : kSecondStamp).size()) return std::nullopt;
    // Access names are the data file's, whatever the database.
    if (!sqlServer && name.database != kAccessStem) return std::nullopt;
    name.kind = sqlServer ? (safety ? BackupNameKind::SqlServerSafety : BackupNameKind::SqlServer)
                          : (safety ? BackupNameKind::AccessSafety : BackupNameKind::Access);
    // An impossible stamp leaves made invalid, but the name is still returned.
    name.made = StampTime(name.stamp);
    return name;
}

QString BackupStamp(const QDateTime& start) {
    return '(' + start.toString(kMinuteStamp) + ')';
}

QString SqlServerBackupName(const QString& database, const QDateTime& start) {
    return Stamped(database, {}, start, kMinuteStamp, kSqlServerExtension);
}

QString SqlServerSafetyBackupName(const QString& database, const QDateTime& now) {
    return Stamped(database, kSafetyMark, now, kMinuteStamp, kSqlServerExtension);
}

QString AccessBackupFileName(const QString& folder, const QDateTime& now) {
    return folder + '/' + Stamped(kAccessStem, {}, now, kSecondStamp, kAccessExtension);
}

QString AccessSafetyCopyName(const QString& dataFile, const QDateTime& now) {
    return QFileInfo(dataFile).path() + '/' +
           Stamped(kAccessStem, kSafetyMark, now, kSecondStamp, kAccessExtension);
}

QString FailedBackupPath(const QString& backupFile) {
    const qsizetype dot = backupFile.lastIndexOf(u'.');
    const qsizetype separator =
        std::max(backupFile.lastIndexOf(u'/'), backupFile.lastIndexOf(u'\\'));
    // A dot at or before the last separator belongs to a folder, or there is no dot (both are -1),
    // so "/a.b/c" becomes "/a.b/c校验失败".
    if (dot <= separator) return backupFile + kFailedMark;
    return backupFile.left(dot) + kFailedMark + backupFile.mid(dot);
}

bool IsSqlServerBackupFileType(const QString& fileName) {
    // Unlike ReadBackupName, this matches the extension in any case of letters.
    return fileName.endsWith(kSqlServerExtension, Qt::CaseInsensitive);
}

QString SqlServerBackupFilePattern() {
    return '*' + kSqlServerExtension;
}

QString AccessBackupFilePattern() {
    return '*' + kAccessExtension;
}
