#include "AccessCopyFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

#include "FileReplace.h"
#include "FileWriteWatch.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Errors of FICLONE that mean "no clone here": another file system, one
// without shared extents, or a kernel without the call.
bool NoCloneHere(int error) {
    return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY ||
           error == ENOSYS || error == EPERM;
}

std::int64_t Nanoseconds(const struct timespec& time) {
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct timespec CoarseNow() {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now;
}

// The file's times come from the kernel's coarse clock, which moves a tick
// at a time: a second write within the tick of the one before leaves them as
// they were. A source last written in the tick its look was taken in (between
// the clock read before the look and the one after it) may therefore have
// been written again unseen; a time far in the future (a file brought from
// another machine) is no such write.
bool WrittenInTheLooksTick(const struct stat& look, const struct timespec& before,
                           const struct timespec& after) {
    struct timespec tick {};
    ::clock_getres(CLOCK_REALTIME_COARSE, &tick);
    const std::int64_t written = Nanoseconds(look.st_mtim);
    return written >= Nanoseconds(before) && written < Nanoseconds(after) + Nanoseconds(tick);
}

bool ChangedBetween(const struct stat& before, const struct stat& after) {
    return before.st_size != after.st_size ||
           Nanoseconds(before.st_mtim) != Nanoseconds(after.st_mtim) ||
           Nanoseconds(before.st_ctim) != Nanoseconds(after.st_ctim);
}

// The bytes read and then written at once: still in the processor's cache
// when they are written, where a whole chunk would not be.
constexpr std::size_t kSliceBytes = std::size_t(256) << 10;

// Reads total bytes of the source (fewer where it ends sooner, having shrunk
// meanwhile) and writes them to the copy, a slice at a time; each chunk is
// hashed on another thread while the next is read and written, and handed to
// readBack (may be null) once written.
FileDigest CopyReadingWithDigest(
    int in, int out, std::uint64_t total,
    const std::function<void(std::uint64_t done, std::uint64_t total)>& onProgress,
    const fs::path& source, const fs::path& target, DigestOnDiskBehind* readBack) {
    ::posix_fadvise(in, 0, 0, POSIX_FADV_SEQUENTIAL);
    // Made before the hash, so they outlive a chunk it may still be reading
    // when a read or a write fails.
    std::array<std::vector<char>, 2> chunks{std::vector<char>(kDigestChunkBytes),
                                            std::vector<char>(kDigestChunkBytes)};
    Sha256Behind hash;
    std::uint64_t done = 0;
    for (std::size_t next = 0; done < total; next ^= 1) {
        std::vector<char>& chunk = chunks[next];
        const std::size_t wanted = std::size_t(std::min<std::uint64_t>(chunk.size(), total - done));
        std::size_t got = 0;
        while (got < wanted) {
            const std::size_t slice = readAt(
                in, chunk.data() + got, std::min(kSliceBytes, wanted - got), done + got, source);
            if (slice == 0) break;
            writeAll(out, chunk.data() + got, slice, target);
            got += slice;
        }
        if (got == 0) break;
        hash.add(chunk.data(), got);
        // On its way to the disk now, so that the flush at the end finds
        // little left to write.
        ::sync_file_range(out, off_t(done), off_t(got), SYNC_FILE_RANGE_WRITE);
        done += got;
        if (readBack) readBack->writtenUpTo(done);
        if (got < wanted) break;
        if (onProgress) onProgress(done, total);
    }
    // A source that shrank was copied as far as it went; the bar still ends.
    if (onProgress && (done < total || total == 0)) onProgress(total, total);
    return hash.finish();
}

}  // namespace

PendingFileCopy::PendingFileCopy(const fs::path& source, const fs::path& target,
                                 const FileCopyOptions& options)
    : FTarget(target) {
    // Set before the look, so no write between the two goes unreported.
    FileWriteWatch writes(source);
    const struct timespec beforeLook = CoarseNow();
    const SourceFile opened(source);
    const struct timespec afterLook = CoarseNow();
    const int in = opened.fd();
    const struct stat& info = opened.info();
    FCopy = std::make_unique<TemporaryBeside>(target);
    const int copy = FCopy->fd();
    // Owner first: a change of owner clears set-id bits the mode may bring.
    if (options.ownerUser || options.ownerGroup) {
        const uid_t user = options.ownerUser.value_or(uid_t(-1));
        const gid_t group = options.ownerGroup.value_or(gid_t(-1));
        // A user may not give a file away, but may keep its group.
        if (::fchown(copy, user, group) != 0) ::fchown(copy, uid_t(-1), group);
    }
    const mode_t mode = options.mode.value_or(info.st_mode & 0777 & ~currentUmask());
    if (::fchmod(copy, mode & 07777) != 0) Fail(errno, target);

    const std::uint64_t total = std::uint64_t(info.st_size);
    // Declared here so that it reads the copy's last ranges back while the
    // copy is flushed below.
    std::optional<DigestOnDiskBehind> readBack;
    if (options.cloneFirst && ::ioctl(copy, FICLONE, in) == 0) {
        FCloned = true;
        if (options.onProgress) options.onProgress(total, total);
    } else {
        if (options.cloneFirst && !NoCloneHere(errno)) Fail(errno, target);
        if (options.digestBytesRead) {
            if (options.readBackAsWritten) readBack.emplace(copy, target.string());
            FDigestOfBytesRead = CopyReadingWithDigest(in, copy, total, options.onProgress, source,
                                                       target, readBack ? &*readBack : nullptr);
            if (readBack) readBack->allWritten(std::uint64_t(FDigestOfBytesRead.size));
        } else
            copyFileBytes(in, copy, total, options.onProgress, source, target);
        struct stat after {};
        if (::fstat(in, &after) != 0) Fail(errno, source);
        FSourceChanged = ChangedBetween(info, after) ||
                         WrittenInTheLooksTick(info, beforeLook, afterLook) || writes.written();
    }
    if (options.keepModificationTime) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(copy, times) != 0) Fail(errno, target);
    }
    if (::fsync(copy) != 0) Fail(errno, target);
    if (readBack) {
        FDigestReadBack = readBack->result();
        if (::fstat(copy, &FReadBackLook) != 0) Fail(errno, target);
    }
}

PendingFileCopy::~PendingFileCopy() = default;

int PendingFileCopy::descriptor() const {
    return FCopy->fd();
}

bool PendingFileCopy::writtenSinceReadBack() const {
    struct stat now {};
    if (::fstat(FCopy->fd(), &now) != 0) return true;
    return ChangedBetween(FReadBackLook, now);
}

std::string PendingFileCopy::pathBeforeCommit() const {
    return FCopy->pathBeforeCommit();
}

void PendingFileCopy::commit() {
    FCopy->commit();
}
