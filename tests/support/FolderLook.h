#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QStringList>

// A file's permission bits (with set-id and sticky), 0 when it is not there.
inline mode_t ModeOf(const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The names of the files in a folder, hidden ones too, by name.
inline QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}
