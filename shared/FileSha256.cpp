/*
 * Computes a file's SHA-256 while it is read: Sha256Behind feeds each chunk to the OpenSSL digest
 * on a separate thread, and FileSha256 reads the next chunk into the other of two buffers
 * meanwhile. Every add and finish first waits for the chunk before, so at most one chunk is hashed
 * at a time and a buffer is reused only once its hash is done. The path form opens the file and
 * turns thrown failures into a Result.
 */
#include "FileSha256.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QFile>
#include <array>
#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "FileReplace.h"
#include "SystemErrorText.h"

Sha256Behind::Sha256Behind() : FContext(EVP_MD_CTX_new()) {
    if (!FContext || !EVP_DigestInit_ex(FContext, EVP_sha256(), nullptr)) {
        EVP_MD_CTX_free(FContext);
        throw std::runtime_error("SHA-256 is not available");
    }
}

Sha256Behind::~Sha256Behind() {
    // wait rather than get, so an error from the last chunk cannot escape the destructor.
    if (FChunk.valid()) FChunk.wait();
    EVP_MD_CTX_free(FContext);
}

void Sha256Behind::waitForChunk() {
    // get rethrows a failure from the chunk's task and leaves FChunk invalid, so a second call
    // does nothing.
    if (FChunk.valid()) FChunk.get();
}

void Sha256Behind::add(const char* data, std::size_t size) {
    waitForChunk();
    FSize += qint64(size);
    // Only the pointer is captured: the caller must keep those bytes alive and unchanged until the
    // next add, finish or destruction.
    FChunk = std::async(std::launch::async, [context = FContext, data, size] {
        EVP_DigestUpdate(context, data, size);
    });
}

FileDigest Sha256Behind::finish() {
    waitForChunk();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(FContext, digest, &length);
    return {QByteArray(reinterpret_cast<const char*>(digest), int(length)), FSize};
}

FileDigest FileSha256(int fd, const QString& path, CachedPages pages) {
    // With Dropped, the whole file's cached pages (length 0 means to the end) are dropped first,
    // so the bytes come from the disk.
    if (pages == CachedPages::Dropped) ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    const std::string name = path.toStdString();
    // One chunk is read while the one before is hashed. Made before the hash,
    // so they outlive a chunk it may still be reading when a read fails.
    std::array<std::vector<char>, 2> chunks{std::vector<char>(kDigestChunkBytes),
                                            std::vector<char>(kDigestChunkBytes)};
    Sha256Behind hash;
    std::uint64_t offset = 0;
    for (std::size_t next = 0;; next ^= 1) {
        std::vector<char>& chunk = chunks[next];
        const std::size_t got = readAt(fd, chunk.data(), chunk.size(), offset, name);
        // An empty file stops here at once and yields the digest of no bytes with size 0.
        if (got == 0) break;
        hash.add(chunk.data(), got);
        offset += got;
    }
    return hash.finish();
}

Result<FileDigest> FileSha256(const QString& path) {
    // The system's words alone: the caller names the file.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Failure(SystemWords(errno));
    // Holds a failure until the try overwrites it.
    Result<FileDigest> digest = Failure(QString());
    try {
        digest = FileSha256(fd, path);
    } catch (const std::system_error& error) {
        digest = Failure(QString::fromStdString(error.code().message()));
    } catch (const std::exception& error) {
        digest = Failure(QString::fromLocal8Bit(error.what()));
    }
    ::close(fd);
    return digest;
}
