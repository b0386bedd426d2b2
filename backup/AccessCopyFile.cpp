#include "AccessCopyFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include "FileReplace.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Six letters or digits, the unique part temporaryNameFor expects.
std::string SixRandomLetters() {
    static constexpr std::string_view kLetters =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    std::string letters(6, ' ');
    for (char& letter : letters) letter = kLetters[pick(generator)];
    return letters;
}

// Errors of FICLONE that mean "no clone here": another file system, one
// without shared extents, or a kernel without the call.
bool NoCloneHere(int error) {
    return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY ||
           error == ENOSYS || error == EPERM;
}

}  // namespace

mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    // A kernel too old to say: the usual default.
    return 022;
}

PendingFileCopy::PendingFileCopy(const fs::path& source, const fs::path& target,
                                 const FileCopyOptions& options)
    : FTarget(target), FFolder(target.has_parent_path() ? target.parent_path() : fs::path(".")) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) Fail(errno, source);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat info {};
    if (::fstat(in, &info) != 0) Fail(errno, source);
    if (!S_ISREG(info.st_mode)) Fail(EISDIR, source);
    if (!fs::is_directory(FFolder)) Fail(ENOENT, FFolder);
    if (isReadOnly(FFolder)) Fail(EACCES, FFolder);
    if (isReadOnly(target)) Fail(EACCES, target);

    createBeside(0600);
    try {
        // Owner first: a change of owner clears set-id bits the mode may bring.
        if (options.ownerUser || options.ownerGroup) {
            const uid_t user = options.ownerUser.value_or(uid_t(-1));
            const gid_t group = options.ownerGroup.value_or(gid_t(-1));
            // A user may not give a file away, but may keep its group.
            if (::fchown(FFd, user, group) != 0) ::fchown(FFd, uid_t(-1), group);
        }
        const mode_t mode = options.mode.value_or(info.st_mode & 0777 & ~CurrentUmask());
        if (::fchmod(FFd, mode & 07777) != 0) Fail(errno, target);

        const std::uint64_t total = std::uint64_t(info.st_size);
        if (options.cloneFirst && ::ioctl(FFd, FICLONE, in) == 0) {
            FCloned = true;
            if (options.onProgress) options.onProgress(total, total);
        } else {
            if (options.cloneFirst && !NoCloneHere(errno)) Fail(errno, target);
            copyBytes(in, total, options);
        }
        if (options.keepModificationTime) {
            const struct timespec times[2] = {info.st_atim, info.st_mtim};
            if (::futimens(FFd, times) != 0) Fail(errno, target);
        }
        if (::fsync(FFd) != 0) Fail(errno, target);
    } catch (...) {
        discard();
        throw;
    }
}

PendingFileCopy::~PendingFileCopy() {
    discard();
}

void PendingFileCopy::discard() {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
    if (!FCommitted && !FNamedPath.empty()) ::unlink(FNamedPath.c_str());
    FNamedPath.clear();
}

void PendingFileCopy::createBeside(mode_t mode) {
    // The unnamed copy is named later through /proc, so without /proc it
    // must have its name from the start.
    static const bool canNameLater = ::access("/proc/self/fd", X_OK) == 0;
    if (canNameLater) FFd = ::open(FFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (FFd >= 0) return;
    // Any refusal (a share without unnamed files, an old kernel) falls back to
    // a named file, which reports its own failure if any.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path =
            (FFolder / temporaryNameFor(FTarget.filename().string(), SixRandomLetters())).string();
        FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (FFd >= 0) {
            FNamedPath = path;
            return;
        }
        if (errno != EEXIST) Fail(errno, FTarget);
    }
    Fail(EEXIST, FTarget);
}

void PendingFileCopy::copyBytes(int source, std::uint64_t total, const FileCopyOptions& options) {
    // Chunks big enough to run at disk speed, small enough for a moving bar.
    constexpr size_t kChunk = 8 << 20;
    std::uint64_t done = 0;
    // The kernel copies either way: within one file system by copy_file_range
    // (which may share extents), else by sendfile, which any two files allow.
    bool sameFileSystemCopy = true;
    while (done < total) {
        const ssize_t moved = sameFileSystemCopy
                                  ? ::copy_file_range(source, nullptr, FFd, nullptr, kChunk, 0)
                                  : ::sendfile(FFd, source, nullptr, kChunk);
        if (moved < 0) {
            if (errno == EINTR) continue;
            if (sameFileSystemCopy &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                sameFileSystemCopy = false;
                continue;
            }
            Fail(errno, FTarget);
        }
        if (moved == 0) break;  // the source shrank while it was copied
        done += std::uint64_t(moved);
        if (options.onProgress) options.onProgress(done, total);
    }
    if (done < total) Fail(EIO, FTarget);
    if (total == 0 && options.onProgress) options.onProgress(0, 0);
}

std::string PendingFileCopy::pathBeforeCommit() const {
    if (!FNamedPath.empty()) return FNamedPath;
    return "/proc/self/fd/" + std::to_string(FFd);
}

void PendingFileCopy::commit() {
    if (FNamedPath.empty()) {
        const std::string self = "/proc/self/fd/" + std::to_string(FFd);
        for (int attempt = 0; attempt < 100 && FNamedPath.empty(); ++attempt) {
            const std::string path =
                (FFolder / temporaryNameFor(FTarget.filename().string(), SixRandomLetters()))
                    .string();
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
                FNamedPath = path;
            else if (errno != EEXIST)
                Fail(errno, FTarget);
        }
        if (FNamedPath.empty()) Fail(EEXIST, FTarget);
    }
    if (::close(FFd) != 0) {
        FFd = -1;
        Fail(errno, FTarget);
    }
    FFd = -1;
    if (::rename(FNamedPath.c_str(), FTarget.c_str()) != 0) Fail(errno, FTarget);
    FCommitted = true;
    const int folder = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}
