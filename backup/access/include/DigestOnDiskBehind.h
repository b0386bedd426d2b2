#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "FileSha256.h"

// The digest of a file as it reaches the disk, taken while the file is still
// being written: the writer says how far it has written, and a thread of its
// own waits until each range is on the disk, drops the range's cached pages
// and reads it back from the disk, hashing it, so the read-back and its hash
// run beside the copy rather than after it. Only a range whose pages are gone
// from the cache is read, so what is hashed came from the disk, never from the
// memory it was written from.
//
// Where the file system cannot wait for a range (sync_file_range refused, as
// on some network or user-space file systems), keeps a range's pages cached,
// or a read fails, it gives up and result() is empty: the caller then reads
// the whole file back after its flush (FileSha256 with its cached pages
// dropped), which says why.
class DigestOnDiskBehind {
  public:
    // fd is open for reading and stays open until result() or destruction.
    explicit DigestOnDiskBehind(int fd, std::string path);
    // Stops reading back (a copy that failed half-way) and waits.
    ~DigestOnDiskBehind();
    DigestOnDiskBehind(const DigestOnDiskBehind&) = delete;
    DigestOnDiskBehind& operator=(const DigestOnDiskBehind&) = delete;

    // The file's bytes before end are written (end never goes back).
    void writtenUpTo(std::uint64_t end);
    // The file is whole at end bytes; reading back goes on to its end.
    void allWritten(std::uint64_t end);
    // Waits for the reading back to end: the digest of the file's end bytes
    // as read from the disk, or nothing when it gave up.
    std::optional<FileDigest> result();

  private:
    void run();
    bool readBack(std::uint64_t offset, std::uint64_t size, bool last, char* buffer,
                  Sha256Behind& hash);

    int FFd;
    std::string FPath;
    std::mutex FLock;
    std::condition_variable FMoved;
    std::uint64_t FWritten = 0;
    bool FWhole = false;
    bool FStop = false;
    std::optional<FileDigest> FResult;
    std::thread FThread;
};
