#include "LocalCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

static_assert(sizeof(off_t) == 8, "copies of 2 GiB and more need 64-bit file offsets");

bool LocalCopy::open(const QString& path) {
    close();
    const QByteArray name = QFile::encodeName(path);
    FDescriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (FDescriptor < 0) return false;
    struct stat status {};
    if (::fstat(FDescriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close();
        return false;
    }
    FSize = static_cast<qint64>(status.st_size);
    return true;
}

bool LocalCopy::append(const char* bytes, qint64 count) {
    while (count > 0) {
        const ssize_t written = ::write(FDescriptor, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        count -= written;
        FSize += written;
    }
    return true;
}

bool LocalCopy::truncate() {
    if (::ftruncate(FDescriptor, 0) != 0) return false;
    FSize = 0;
    return true;
}

bool LocalCopy::close() {
    if (FDescriptor < 0) return true;
    const int result = ::close(FDescriptor);
    FDescriptor = -1;
    return result == 0;
}
