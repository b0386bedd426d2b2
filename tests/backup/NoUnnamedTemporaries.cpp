// Preloaded into the tool, this makes the file system look like a network
// share: unnamed temporary files (O_TMPFILE) are refused, as by a file system
// without them, so every temporary file has a name from the start; and
// sync_file_range is refused as some such file systems do, so a backup cannot
// read its copy back as it is written and reads it back whole after its flush.
//
// With DORMIVO_STOP_AT set, the tool stops itself (SIGSTOP) at a chosen point
// of an Access backup's temporary file, so a test can kill it there without
// any timing: "create" right after the file was made, "flush" once the whole
// copy is written and about to be flushed.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsBackupTemporary(const char* path) {
    const char* name = std::strrchr(path, '/');
    return std::strncmp(name ? name + 1 : path, ".QV_Lodvik(", 11) == 0;
}

bool StopAt(const char* point) {
    const char* wanted = std::getenv("DORMIVO_STOP_AT");
    return wanted && std::strcmp(wanted, point) == 0;
}

template <class Open>
int Refused(Open real, int dirfd, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return -1;
    }
    const int fd = real(dirfd, path, flags, mode);
    if (fd >= 0 && (flags & O_CREAT) && IsBackupTemporary(path) && StopAt("create"))
        ::raise(SIGSTOP);
    return fd;
}

mode_t ModeOf(int flags, va_list arguments) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int))
                                                                 : 0;
}

using OpenAt = int (*)(int, const char*, int, ...);

int RealOpenAt(int dirfd, const char* path, int flags, mode_t mode) {
    static OpenAt real = reinterpret_cast<OpenAt>(dlsym(RTLD_NEXT, "openat"));
    return real(dirfd, path, flags, mode);
}

// Every open goes through the real openat, whatever its name was.
#define DORMIVO_REFUSING_OPEN(dirfd)              \
    va_list arguments;                            \
    va_start(arguments, flags);                   \
    const mode_t mode = ModeOf(flags, arguments); \
    va_end(arguments);                            \
    return Refused(RealOpenAt, dirfd, path, flags, mode)

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    DORMIVO_REFUSING_OPEN(AT_FDCWD);
}

int open64(const char* path, int flags, ...) {
    DORMIVO_REFUSING_OPEN(AT_FDCWD);
}

int openat(int dirfd, const char* path, int flags, ...) {
    DORMIVO_REFUSING_OPEN(dirfd);
}

int openat64(int dirfd, const char* path, int flags, ...) {
    DORMIVO_REFUSING_OPEN(dirfd);
}

int sync_file_range(int, off_t, off_t, unsigned int) {
    errno = EINVAL;
    return -1;
}

int fsync(int fd) {
    using Fsync = int (*)(int);
    static Fsync real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
    if (StopAt("flush")) {
        char link[4096] = {};
        const std::string self = "/proc/self/fd/" + std::to_string(fd);
        if (::readlink(self.c_str(), link, sizeof link - 1) > 0 && IsBackupTemporary(link))
            ::raise(SIGSTOP);
    }
    return real(fd);
}
}
