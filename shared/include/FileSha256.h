#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstddef>
#include <future>

#include "Outcome.h"

struct evp_md_ctx_st;  // OpenSSL's EVP_MD_CTX

// The SHA-256 of a file, the one way every tool takes it: of an Access backup
// against its source, of a downloaded update file against its manifest, of a
// file the publisher puts on the update server. The bytes are hashed on a
// thread of their own, chunk after chunk, while the next chunk is read (and,
// for a copy, written); OpenSSL's digest uses the processor's SHA
// instructions where it has them, several times as fast as a portable one.

struct FileDigest {
    QByteArray sha256;  // the 32 raw bytes
    qint64 size = 0;    // how many bytes were hashed

    bool operator==(const FileDigest&) const = default;
};

// Large enough that a read or a write is one request the disk serves at full
// speed, small enough that two of them sit in the processor's memory cheaply.
constexpr std::size_t kDigestChunkBytes = std::size_t(4) << 20;

// SHA-256 of the chunks handed to add(), in order, taken on another thread:
// for a file hashed while it is copied, chunk by chunk as the copy goes.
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

// Whether a file's pages in the page cache are dropped before it is read.
enum class CachedPages {
    Kept,
    // Dropped first, so a copy flushed to disk is read back from the disk
    // rather than from the memory it was written from, where a fault would
    // not show.
    Dropped,
};

// The digest of an open file, read from its start to its end. path names the
// file in errors. Throws std::runtime_error or std::system_error naming the
// path and the reason.
FileDigest FileSha256(int fd, const QString& path, CachedPages pages = CachedPages::Kept);

// The same of the file at path; a failure, with the system's words, when it
// cannot be opened or read (a folder, say), which is not the same as other
// bytes.
Result<FileDigest> FileSha256(const QString& path);
