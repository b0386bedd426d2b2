/*
 * Keeps the download's local copy behind a raw POSIX descriptor: open reads the starting size
 * once, append and truncate keep that count current, and close releases the descriptor; each
 * returns an Outcome carrying the system error text on failure.
 */
#include "LocalCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "SystemErrorText.h"

static_assert(sizeof(off_t) == 8, "copies of 2 GiB and more need 64-bit file offsets");

namespace {
Outcome systemFailure(int error) {
    return Failure(SystemWords(error));
}
}  // namespace

Outcome LocalCopy::open(const QString& path) {
    (void)close();
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND sends every write to the file's end, so new bytes land after the existing copy (or
    // at byte 0 after truncate) with no seek; O_CREAT makes a missing copy as an empty file.
    FDescriptor = ::open(name.constData(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (FDescriptor < 0) return systemFailure(errno);
    struct stat status {};
    // A path that opens but is no regular file, such as a directory, is closed again and reported
    // as EISDIR.
    const int error = ::fstat(FDescriptor, &status) != 0 ? errno
                      : S_ISREG(status.st_mode)          ? 0
                                                         : EISDIR;
    if (error != 0) {
        (void)close();
        return systemFailure(error);
    }
    FSize = static_cast<qint64>(status.st_size);
    return {};
}

Outcome LocalCopy::append(const char* bytes, qint64 count) {
    while (count > 0) {
        // Partial writes are looped over: of 10000 bytes with 4096 written, the next pass writes
        // the other 5904.
        const ssize_t written = ::write(FDescriptor, bytes, static_cast<size_t>(count));
        if (written < 0 && errno == EINTR) continue;
        // A write of nothing without an error is a full disk by another name.
        if (written <= 0) return systemFailure(written < 0 ? errno : ENOSPC);
        bytes += written;
        count -= written;
        FSize += written;
    }
    return {};
}

Outcome LocalCopy::truncate() {
    if (::ftruncate(FDescriptor, 0) != 0) return systemFailure(errno);
    FSize = 0;
    return {};
}

Outcome LocalCopy::close() {
    if (FDescriptor < 0) return {};
    const int result = ::close(FDescriptor);
    // errno is saved before the descriptor is cleared, and the descriptor is dropped even on
    // failure, so a second close does nothing.
    const int error = errno;
    FDescriptor = -1;
    return result == 0 ? Outcome() : systemFailure(error);
}
