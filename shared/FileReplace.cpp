#include "FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Owns a descriptor and, until committed, the temporary file it names.
class TemporaryBeside {
  public:
    explicit TemporaryBeside(const fs::path& target) : target_(target) {
        const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
        if (!fs::is_directory(folder)) fail(ENOENT, folder);
        if (isReadOnly(folder)) fail(EACCES, folder);
        if (isReadOnly(target)) fail(EACCES, target);
        std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
        fd_ = ::mkstemp(pattern.data());
        if (fd_ < 0) fail(errno, target);
        path_ = pattern;
        // mkstemp makes 0600; keep what the replaced file had, else the usual mode.
        struct stat existing {};
        mode_t mode = 0666 & ~currentUmask();
        if (::stat(target.c_str(), &existing) == 0) mode = existing.st_mode & 07777;
        ::fchmod(fd_, mode);
    }
    ~TemporaryBeside() {
        if (fd_ >= 0) ::close(fd_);
        if (!committed_) ::unlink(path_.c_str());
    }
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    int fd() const { return fd_; }

    void commit() {
        if (::fsync(fd_) != 0) fail(errno, target_);
        if (::close(fd_) != 0) {
            fd_ = -1;
            fail(errno, target_);
        }
        fd_ = -1;
        if (::rename(path_.c_str(), target_.c_str()) != 0) fail(errno, target_);
        committed_ = true;
        // The rename itself must reach the disk before the caller reports success.
        const fs::path folder = target_.has_parent_path() ? target_.parent_path() : fs::path(".");
        const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }

  private:
    static mode_t currentUmask() {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        return mask;
    }

    fs::path target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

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

}  // namespace

bool isReadOnly(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return false;
    return (info.st_mode & 0222) == 0;
}

void replaceFileWith(const fs::path& target, std::string_view bytes) {
    TemporaryBeside temporary(target);
    writeAll(temporary.fd(), bytes.data(), bytes.size(), target);
    temporary.commit();
}

void copyFileReplacing(const fs::path& source, const fs::path& target,
                       const CopyProgress& progress) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) fail(errno, source);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closeIn{in};
    struct stat info {};
    if (::fstat(in, &info) != 0) fail(errno, source);
    if (!S_ISREG(info.st_mode)) fail(EISDIR, source);
    const std::uint64_t total = std::uint64_t(info.st_size);

    TemporaryBeside temporary(target);
    // Chunks big enough to run at disk speed, small enough for a moving bar.
    constexpr size_t kChunk = 8 << 20;
    std::uint64_t done = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (done < total) {
        ssize_t moved = -1;
        if (kernelCopy) {
            moved = ::copy_file_range(in, nullptr, temporary.fd(), nullptr, kChunk, 0);
            if (moved < 0 &&
                (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
                kernelCopy = false;
                continue;
            }
        } else {
            if (buffer.empty()) buffer.resize(1 << 20);
            moved = ::read(in, buffer.data(), buffer.size());
            if (moved > 0) writeAll(temporary.fd(), buffer.data(), size_t(moved), target);
        }
        if (moved < 0) {
            if (errno == EINTR) continue;
            fail(errno, kernelCopy ? target : source);
        }
        if (moved == 0) break;  // the source shrank while we copied
        done += std::uint64_t(moved);
        if (progress.onProgress) progress.onProgress(done, total);
    }
    if (done < total) fail(EIO, source);
    if (total == 0 && progress.onProgress) progress.onProgress(0, 0);
    if (progress.keepModificationTime) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(temporary.fd(), times) != 0) fail(errno, target);
    }
    temporary.commit();
}
