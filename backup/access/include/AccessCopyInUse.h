#pragma once

#include <sys/types.h>

#include <QList>
#include <QString>

// Which other programs have the Access data file open, looked up before a
// copy of it. The management program keeps the file open all day; a restore
// renamed under it would leave the program writing into the old file, and a
// backup taken while it writes may hold half a write.
//
// The look goes through the open files and the memory mappings of every
// process under /proc, by device and inode, so a file opened under another
// path (a link, a Windows layer's drive letter), or mapped into memory with
// every descriptor closed since, is found too. A process of another user
// hides them unless this one runs as root; such a process is counted as
// unseen when it could hold the file: its user owns the file, or is a
// person's account (not root's or the system's own, below the first user
// id) that the file's permission bits let open it.

struct FileUser {
    pid_t pid = 0;
    QString program;  // the process's name, as the system shows it
    bool writes = false;
};

struct FileUsers {
    QList<FileUser> seen;
    // Processes of other users that may have the file open but could not be
    // looked into.
    int unseen = 0;
    // Whether any seen process has the file open for writing.
    bool anyWriter() const;
};

// Looks through procRoot (normally "/proc") for processes other than this
// one that hold path open. A missing path has no users.
FileUsers FindFileUsers(const QString& path, const QString& procRoot = QStringLiteral("/proc"));

// "QV_Lodvik.exe（进程 1234）、wine（进程 99）"; writers only when onlyWriters.
QString FileUserNames(const FileUsers& users, bool onlyWriters);

// Why a restore does not start: the programs that hold the data file.
QString RestoreRefusedText(const FileUsers& users);

// The question when other users' processes could not be looked into.
QString RestoreUncheckedQuestion(const FileUsers& users);

// What a backup adds when the data file was written as it was copied: the
// programs that had it open for writing, or "其他程序" when none was seen (one
// of another user's, or one that opened it after the look).
QString BackupInUseNote(const FileUsers& users);
