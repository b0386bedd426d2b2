#include "InstallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "FileReplace.h"
#include "SystemErrorText.h"

namespace {

// Flushes a file or folder to disk; the error number when that fails.
int flushToDisk(const QByteArray& path, int flags) {
    const int descriptor = ::open(path.constData(), flags | O_CLOEXEC);
    if (descriptor < 0) return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

}  // namespace

Outcome InstallDownloadedCopy(const QString& copyPath, const QString& installedPath,
                              std::optional<unsigned> mode) {
    const QByteArray copy = QFile::encodeName(copyPath);
    const QByteArray installed = QFile::encodeName(installedPath);
    const QFileInfo target(installedPath);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    // A file or folder without any write bit stays as it is, as the
    // replacement has always treated it (the read-only attribute on Windows).
    if (isReadOnly(installed.toStdString()) || isReadOnly(folder.toStdString()))
        return Failure(QStringLiteral(u"文件或文件夹是只读的"));
    struct stat existing {};
    const bool replaces = ::stat(installed.constData(), &existing) == 0;
    const mode_t bits = mode ? mode_t(*mode) : replaces ? existing.st_mode & 07777 : mode_t(0644);
    if (::chmod(copy.constData(), bits) != 0) return Failure(SystemWords(errno));
    // The bytes reach the disk before the name does: a file system without
    // ordered renames could otherwise show the new name over no data.
    if (const int error = flushToDisk(copy, O_RDONLY)) return Failure(SystemWords(error));
    if (std::rename(copy.constData(), installed.constData()) == 0) {
        flushToDisk(folder, O_RDONLY | O_DIRECTORY);
        return {};
    }
    if (errno != EXDEV) return Failure(SystemWords(errno));
    try {
        CopyProgress keepTime;
        keepTime.keepModificationTime = true;
        copyFileReplacing(copy.toStdString(), installed.toStdString(), keepTime);
    } catch (const std::system_error& error) {
        return Failure(QString::fromLocal8Bit(error.what()));
    }
    ::chmod(installed.constData(), bits);
    QFile::remove(copyPath);
    return {};
}
