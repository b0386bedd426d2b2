#include "DigestOnDiskBehind.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <exception>
#include <vector>

#include "FileReplace.h"

namespace {

// True when no page of the size bytes at offset (a whole number of pages from
// the file's start) is in the page cache; false also when that cannot be
// told.
bool NoneCached(int fd, std::uint64_t offset, std::uint64_t size) {
    const std::uint64_t page = std::uint64_t(::sysconf(_SC_PAGESIZE));
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, off_t(offset));
    if (mapped == MAP_FAILED) return false;
    std::vector<unsigned char> cached((size + page - 1) / page);
    const bool told = ::mincore(mapped, size, cached.data()) == 0;
    ::munmap(mapped, size);
    return told && std::none_of(cached.begin(), cached.end(),
                                [](unsigned char state) { return (state & 1) != 0; });
}

}  // namespace

DigestOnDiskBehind::DigestOnDiskBehind(int fd, std::string path)
    : FFd(fd), FPath(std::move(path)), FThread([this] { run(); }) {}

DigestOnDiskBehind::~DigestOnDiskBehind() {
    {
        const std::lock_guard lock(FLock);
        FStop = true;
    }
    FMoved.notify_one();
    if (FThread.joinable()) FThread.join();
}

void DigestOnDiskBehind::writtenUpTo(std::uint64_t end) {
    {
        const std::lock_guard lock(FLock);
        FWritten = end;
    }
    FMoved.notify_one();
}

void DigestOnDiskBehind::allWritten(std::uint64_t end) {
    {
        const std::lock_guard lock(FLock);
        FWritten = end;
        FWhole = true;
    }
    FMoved.notify_one();
}

std::optional<FileDigest> DigestOnDiskBehind::result() {
    if (FThread.joinable()) FThread.join();
    return FResult;
}

void DigestOnDiskBehind::run() {
    // Made before the hash, so they outlive a chunk it may still be reading.
    std::array<std::vector<char>, 2> chunks{std::vector<char>(kDigestChunkBytes),
                                            std::vector<char>(kDigestChunkBytes)};
    try {
        Sha256Behind hash;
        std::uint64_t offset = 0;
        for (std::size_t next = 0;; next ^= 1) {
            std::uint64_t end = 0;
            bool whole = false;
            {
                std::unique_lock lock(FLock);
                // Whole chunks only until the end: each range read back
                // starts on a page, so all of its pages can be dropped.
                FMoved.wait(lock, [&] {
                    return FStop || FWhole || FWritten - offset >= kDigestChunkBytes;
                });
                if (FStop) return;
                end = FWritten;
                whole = FWhole;
            }
            const std::uint64_t size = std::min<std::uint64_t>(kDigestChunkBytes, end - offset);
            const bool last = whole && offset + size == end;
            if (size > 0 && !readBack(offset, size, last, chunks[next].data(), hash)) return;
            offset += size;
            if (last) {
                FResult = hash.finish();
                return;
            }
        }
    } catch (const std::exception&) {
        // Given up: the caller reads the file back whole and says why.
    }
}

bool DigestOnDiskBehind::readBack(std::uint64_t offset, std::uint64_t size, bool last, char* buffer,
                                  Sha256Behind& hash) {
    constexpr unsigned kOnDisk =
        SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
    if (::sync_file_range(FFd, off_t(offset), off_t(size), kOnDisk) != 0) return false;
    // Written back, the pages are clean and can go. The last range's drop
    // reaches to the end of the file, which takes its last page even where
    // it is partly past the end.
    bool dropped = false;
    for (int attempt = 0; attempt < 2 && !dropped; ++attempt) {
        ::posix_fadvise(FFd, off_t(offset), last ? 0 : off_t(size), POSIX_FADV_DONTNEED);
        dropped = NoneCached(FFd, offset, size);
    }
    if (!dropped || readAt(FFd, buffer, size, offset, FPath) != size) return false;
    hash.add(buffer, size);
    return true;
}
