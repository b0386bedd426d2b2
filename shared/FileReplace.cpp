#include "FileReplace.h"

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <random>
#include <string>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

constexpr std::string_view kUniqueLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr size_t kUniqueLength = 6;

std::string randomUnique() {
    static thread_local std::mt19937 generator{std::random_device{}()};
    std::uniform_int_distribution<size_t> pick(0, kUniqueLetters.size() - 1);
    std::string unique(kUniqueLength, ' ');
    for (char& c : unique) c = kUniqueLetters[pick(generator)];
    return unique;
}

// A file another user owns (a settings file root set up, say) must not
// become the saver's by being replaced. Only root may give a file away;
// an owner may still give its own file a group it belongs to. Where the
// system refuses, the new file stays the saver's, which is all it can be.
void keepOwner(int fd, const struct stat& existing) {
    const uid_t self = ::geteuid();
    if (self != 0 && self != existing.st_uid) return;
    if (::fchown(fd, existing.st_uid, existing.st_gid) != 0 && self != 0)
        (void)::fchown(fd, existing.st_uid, gid_t(-1));
}

// Keep what the replaced file had, else the mode asked for new files.
void applyReplaceModes(const TemporaryBeside& temporary, const fs::path& target,
                       const ReplaceModes& modes) {
    struct stat existing {};
    mode_t mode = modes.newFileMode ? mode_t(*modes.newFileMode) : 0666 & ~currentUmask();
    if (::stat(target.c_str(), &existing) == 0) {
        keepOwner(temporary.fd(), existing);
        mode = existing.st_mode & 07777 & mode_t(modes.keptModeBits);
    }
    // After the owner: a change of owner may clear set-id bits.
    ::fchmod(temporary.fd(), mode);
}

}  // namespace

void writeAll(int fd, const char* data, size_t size, const fs::path& target) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(errno, target);
        }
        data += written;
        size -= size_t(written);
    }
}

size_t readAt(int fd, char* buffer, size_t size, std::uint64_t offset, const fs::path& path) {
    size_t got = 0;
    while (got < size) {
        const ssize_t count = ::pread(fd, buffer + got, size - got, off_t(offset + got));
        if (count < 0) {
            if (errno == EINTR) continue;
            fail(errno, path);
        }
        if (count == 0) break;
        got += size_t(count);
    }
    return got;
}

mode_t currentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return mode_t(std::stoul(line.substr(6), nullptr, 8));
    // A kernel too old to say: the usual default.
    return 022;
}

TemporaryBeside::TemporaryBeside(const fs::path& target)
    : FTarget(target), FFolder(target.has_parent_path() ? target.parent_path() : fs::path(".")) {
    if (!fs::is_directory(FFolder)) fail(ENOENT, FFolder);
    if (isReadOnly(FFolder)) fail(EACCES, FFolder);
    if (isReadOnly(target)) fail(EACCES, target);
    // The unnamed file is linked through /proc later, so without it a named
    // file is the only way.
    static const bool canLinkUnnamed = ::access("/proc/self/fd", X_OK) == 0;
    if (canLinkUnnamed) FFd = ::open(FFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Any refusal (a file system without unnamed files such as a network
    // share, an old kernel) falls back to a named file, which reports its own
    // failure if any.
    if (FFd < 0) createNamed();
}

TemporaryBeside::~TemporaryBeside() {
    if (FFd >= 0) ::close(FFd);
    if (!FCommitted && !FPath.empty()) ::unlink(FPath.c_str());
}

std::string TemporaryBeside::pathBeforeCommit() const {
    if (!FPath.empty()) return FPath;
    return "/proc/self/fd/" + std::to_string(FFd);
}

void TemporaryBeside::commit() {
    if (::fsync(FFd) != 0) fail(errno, FTarget);
    if (FPath.empty()) linkUnderTemporaryName();
    if (::close(FFd) != 0) {
        FFd = -1;
        fail(errno, FTarget);
    }
    FFd = -1;
    if (::rename(FPath.c_str(), FTarget.c_str()) != 0) fail(errno, FTarget);
    FCommitted = true;
    // The rename itself must reach the disk before the caller reports success.
    const int dirFd = ::open(FFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

std::string TemporaryBeside::freshPath() const {
    return (FFolder / temporaryNameFor(FTarget.filename().string(), randomUnique())).string();
}

void TemporaryBeside::createNamed() {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = freshPath();
        FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (FFd >= 0) {
            FPath = path;
            return;
        }
        if (errno != EEXIST) fail(errno, FTarget);
    }
    fail(EEXIST, FTarget);
}

// An unnamed file gets a name only now, whole and on disk, for the rename.
void TemporaryBeside::linkUnderTemporaryName() {
    const std::string self = "/proc/self/fd/" + std::to_string(FFd);
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = freshPath();
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            FPath = path;
            return;
        }
        if (errno != EEXIST) fail(errno, FTarget);
    }
    fail(EEXIST, FTarget);
}

SourceFile::SourceFile(const fs::path& path) {
    FFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (FFd < 0) fail(errno, path);
    const int error = ::fstat(FFd, &FInfo) != 0 ? errno : S_ISREG(FInfo.st_mode) ? 0 : EISDIR;
    if (error != 0) {
        ::close(FFd);
        fail(error, path);
    }
}

SourceFile::~SourceFile() {
    ::close(FFd);
}

std::string temporaryNameFor(std::string_view targetName, std::string_view unique) {
    return "." + std::string(targetName) + "." + std::string(unique);
}

std::string_view targetOfTemporaryName(std::string_view fileName) {
    // "." + a name of at least one character + "." + the unique letters.
    if (fileName.size() < 3 + kUniqueLength || fileName[0] != '.') return {};
    const std::string_view unique = fileName.substr(fileName.size() - kUniqueLength);
    if (fileName[fileName.size() - kUniqueLength - 1] != '.' ||
        unique.find_first_not_of(kUniqueLetters) != std::string_view::npos)
        return {};
    return fileName.substr(1, fileName.size() - kUniqueLength - 2);
}

bool isReadOnly(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return (info.st_mode & 0222) == 0;
}

void replaceFileWith(const fs::path& target, std::string_view bytes, const ReplaceModes& modes) {
    TemporaryBeside temporary(target);
    applyReplaceModes(temporary, target, modes);
    writeAll(temporary.fd(), bytes.data(), bytes.size(), target);
    temporary.commit();
}

void copyFileBytes(int source, int target, std::uint64_t total,
                   const std::function<void(std::uint64_t, std::uint64_t)>& onProgress,
                   const fs::path& sourcePath, const fs::path& targetPath) {
    // Chunks big enough to run at disk speed, small enough for a moving bar.
    constexpr size_t kChunk = 8 << 20;
    std::uint64_t done = 0;
    // The kernel copies either way: within one file system by copy_file_range
    // (which may share extents), else by sendfile, which any two files allow.
    bool sameFileSystemCopy = true;
    while (done < total) {
        const ssize_t moved = sameFileSystemCopy
                                  ? ::copy_file_range(source, nullptr, target, nullptr, kChunk, 0)
                                  : ::sendfile(target, source, nullptr, kChunk);
        if (moved < 0) {
            if (errno == EINTR) continue;
            if (sameFileSystemCopy &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                sameFileSystemCopy = false;
                continue;
            }
            fail(errno, targetPath);
        }
        if (moved == 0) break;  // the source shrank while it was copied
        done += std::uint64_t(moved);
        if (onProgress) onProgress(done, total);
    }
    if (done < total) fail(EIO, sourcePath);
    if (total == 0 && onProgress) onProgress(0, 0);
}

void copyFileReplacing(const fs::path& source, const fs::path& target,
                       const CopyProgress& progress) {
    const SourceFile opened(source);
    const int in = opened.fd();
    const struct stat& info = opened.info();
    const std::uint64_t total = std::uint64_t(info.st_size);

    TemporaryBeside temporary(target);
    applyReplaceModes(temporary, target, {});
    copyFileBytes(in, temporary.fd(), total, progress.onProgress, source, target);
    if (progress.keepModificationTime) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(temporary.fd(), times) != 0) fail(errno, target);
    }
    temporary.commit();
}
