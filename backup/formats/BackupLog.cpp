/*
 * Writes and reads the tab-separated lines of the backup log. BackupLogLineText puts the nightly
 * word before the text and blanks control characters in every field, which keeps each line at four
 * fields. ReadBackupLogLine relies on that count and strips the word back off. AppendBackupLogLine
 * encodes the line as GB18030 with CR LF.
 */
#include "BackupLog.h"

#include <QFile>
#include <QStringList>

#include "Gb18030.h"

namespace {

// Appended to the program folder, which callers pass ending in its slash.
const QString kLogName = QStringLiteral("log/backup.log");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QChar kSeparator = u'\t';
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");

// The word a nightly entry's text starts with; none for a restore's.
QString EntryWord(BackupLogEntry entry) {
    switch (entry) {
        case BackupLogEntry::Restore:
            break;
        case BackupLogEntry::NightlySucceeded:
            return QStringLiteral("定时备份成功：");
        case BackupLogEntry::NightlyFailed:
            return QStringLiteral("定时备份失败：");
        case BackupLogEntry::NightlyNote:
            return QStringLiteral("定时备份：");
    }
    return {};
}

}  // namespace

QString BackupLogLineText(const BackupLogLine& line) {
    return line.when.toString(kTimeFormat) + kSeparator + WithControlsAsBlanks(line.database) +
           kSeparator + WithControlsAsBlanks(line.backupFile) + kSeparator +
           WithControlsAsBlanks(EntryWord(line.entry) + line.text);
}

std::optional<BackupLogLine> ReadBackupLogLine(const QString& text) {
    // An empty line reads as a default entry: invalid time, Restore and no text.
    if (text.isEmpty()) return BackupLogLine{};
    const QStringList fields = text.split(kSeparator);
    if (fields.size() != 4) return std::nullopt;
    BackupLogLine line;
    line.when = QDateTime::fromString(fields[0], kTimeFormat);
    if (!line.when.isValid()) return std::nullopt;
    line.database = fields[1];
    line.backupFile = fields[2];
    line.text = fields[3];
    // The words are tried as prefixes; a text that starts with none of them stays a Restore.
    for (BackupLogEntry entry : {BackupLogEntry::NightlySucceeded, BackupLogEntry::NightlyFailed,
                                 BackupLogEntry::NightlyNote}) {
        const QString word = EntryWord(entry);
        if (!line.text.startsWith(word)) continue;
        line.entry = entry;
        line.text = line.text.mid(word.size());
        break;
    }
    return line;
}

QString WithControlsAsBlanks(const QString& field) {
    QString result = field;
    for (QChar& ch : result)
        if (ch.category() == QChar::Other_Control || ch == u'\u2028' || ch == u'\u2029') ch = u' ';
    return result;
}

Outcome AppendBackupLogLine(const QString& programFolder, const BackupLogLine& line) {
    QFile log(programFolder + kLogName);
    if (!log.exists()) return {};
    const QByteArray bytes = toGb18030(BackupLogLineText(line)) + kLineEnd;
    // ExistingOnly keeps the open from creating the file if it vanished after the exists check. A
    // short write or a failed flush also counts as failure.
    if (!log.open(QIODevice::Append | QIODevice::ExistingOnly) ||
        log.write(bytes) != bytes.size() || !log.flush())
        return Failure(QStringLiteral("无法写入日志 ") + kLogName + QStringLiteral("：") +
                       log.errorString());
    return {};
}
