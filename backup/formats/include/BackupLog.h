#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

#include "Outcome.h"

// log/backup.log under the program folder, the restore log of the Windows
// tools, which each restore and each nightly backup appends a line to. It is
// written and read here alone.
//
// A line is GB18030 bytes ending in CR LF: local date and time
// ("2024-06-19 15:31:02"), database, backup file and what happened, separated
// by tabs. What happened is a restore's result text as the window shows it,
// or for a nightly run a word of its own ("定时备份成功：", "定时备份失败：",
// "定时备份：") and the text, so a reader tells a failed night from the rest.
// A field's control characters (a line break or a tab typed into a path) are
// written as blanks, so a field can neither start a line of its own nor shift
// the fields after it. No line ever holds a password. The Windows tools wrote
// the line break alone.

// Whose line it is.
enum class BackupLogEntry {
    Restore,           // a restore's result, in the window's words
    NightlySucceeded,  // "定时备份成功：": a nightly backup proven
    NightlyFailed,     // "定时备份失败：": a night that made no proven backup
    NightlyNote,       // "定时备份：": what a night deleted or found while tidying
};

struct BackupLogLine {
    QDateTime when;  // local time, to the second
    QString database;
    QString backupFile;  // empty when the line names none
    BackupLogEntry entry = BackupLogEntry::Restore;
    QString text;  // what happened, after the entry's word

    bool operator==(const BackupLogLine&) const = default;
};

// The line's text, without its line break.
QString BackupLogLineText(const BackupLogLine& line);

// A line's text (without its line break) read back: a line of four fields
// whose first is a time as written here. The Windows tools' empty line reads
// as a restore that says nothing, its time invalid. Nothing for any other
// text.
std::optional<BackupLogLine> ReadBackupLogLine(const QString& text);

// The field with every control character replaced by a blank.
QString WithControlsAsBlanks(const QString& field);

// Appends the line with CR LF, as GB18030 bytes, to log/backup.log under the
// program folder (ending in "/"), but only when that file exists: the tool
// never creates it, and a missing one is no failure. Fails, with the system's
// words, when the file is there and the line cannot be written to it.
Outcome AppendBackupLogLine(const QString& programFolder, const BackupLogLine& line);
