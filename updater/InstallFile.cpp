#include "InstallFile.h"

#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "FileReplace.h"

bool InstallDownloadedCopy(const QString& copyPath, const QString& installedPath) {
    const QByteArray copy = QFile::encodeName(copyPath);
    const QByteArray installed = QFile::encodeName(installedPath);
    // A file or folder without any write bit stays as it is, as the
    // replacement has always treated it (the read-only attribute on Windows).
    const QFileInfo target(installedPath);
    if (isReadOnly(installed.toStdString()) ||
        isReadOnly(QFile::encodeName(target.absolutePath()).toStdString()))
        return false;
    struct stat existing {};
    if (::stat(installed.constData(), &existing) == 0)
        ::chmod(copy.constData(), existing.st_mode & 07777);
    if (std::rename(copy.constData(), installed.constData()) == 0) return true;
    if (errno != EXDEV) return false;
    try {
        CopyProgress keepTime;
        keepTime.keepModificationTime = true;
        copyFileReplacing(copy.toStdString(), installed.toStdString(), keepTime);
    } catch (const std::system_error&) {
        return false;
    }
    QFile::remove(copyPath);
    return true;
}
