#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

// The SHA-256 of a file's bytes at the speed of the disk: the bytes are hashed
// on a thread of their own, chunk after chunk, while the next chunk is read
// (and, for a copy, written). OpenSSL's digest uses the processor's SHA
// instructions where it has them, several times as fast as a portable one.

struct FileDigest {
    QByteArray sha256;  // the 32 raw bytes
    qint64 size = 0;    // how many bytes were hashed

    bool operator==(const FileDigest&) const = default;
};

// Large enough that a read or a write is one request the disk serves at full
// speed, small enough that two of them sit in the processor's memory cheaply.
constexpr std::size_t kDigestChunkBytes = std::size_t(4) << 20;

// SHA-256 of the chunks handed to add(), in order, taken on another thread.
class Sha256Behind {
  public:
    // Throws std::runtime_error when SHA-256 is not available.
    Sha256Behind();
    // Waits for a chunk still being hashed.
    ~Sha256Behind();
    Sha256Behind(const Sha256Behind&) = delete;
    Sha256Behind& operator=(const Sha256Behind&) = delete;

    // Waits for the chunk before, then starts hashing size bytes at data and
    // returns: data must stay as it is until the next add() or finish().
    void add(const char* data, std::size_t size);
    // The digest of every chunk added; add() may not follow.
    FileDigest finish();

  private:
    void waitForChunk();

    evp_md_ctx_st* FContext = nullptr;
    std::future<void> FChunk;
    qint64 FSize = 0;
};

// The digest of an open file as it lies on disk, read from its start: its
// cached pages are dropped first, so a copy flushed to disk is read back from
// the disk rather than from the memory it was written from, where a fault
// would not show. path names the file in errors. Throws std::runtime_error or
// std::system_error naming the path and the reason.
FileDigest DigestOnDisk(int fd, const QString& path);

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
// the whole file back after its flush (DigestOnDisk), which says why.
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
