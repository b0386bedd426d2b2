#pragma once

#include <QString>
#include <array>
#include <span>
#include <vector>

#include "FileSha256.h"
#include "Outcome.h"

// A local backup file read chunk by chunk for sending, each chunk hashed
// (Sha256Behind) while it is sent: the digest of the bytes that left is
// taken from those very bytes, not from a second read that could differ.
class HashingFileReader {
  public:
    // Opens path; a failure says why in Chinese (failure()).
    explicit HashingFileReader(const QString& path);
    ~HashingFileReader();
    HashingFileReader(const HashingFileReader&) = delete;
    HashingFileReader& operator=(const HashingFileReader&) = delete;

    bool isOpen() const { return FFd >= 0; }
    qint64 size() const { return FSize; }
    // Why opening or reading failed; done while neither did.
    const Outcome& failure() const { return FFailure; }

    // The next chunk, empty at the end or after a failure (also when the
    // file is found longer or shorter than it was when opened). It stays as it is
    // until the call after next (one chunk is read while the one before is
    // still hashed and sent).
    std::span<const char> nextChunk();
    // Serves the file in pieces of at most maximum bytes into into; returns
    // how many, 0 at the end or after a failure (a stream's read call).
    std::size_t readInto(char* into, std::size_t maximum);
    // The digest of every byte handed out; no read may follow.
    FileDigest finish();

  private:
    bool changedSinceOpened(std::size_t got, std::size_t asked);

    QString FPath;
    int FFd = -1;
    qint64 FSize = 0;
    qint64 FOffset = 0;
    Outcome FFailure;
    std::array<std::vector<char>, 2> FChunks;
    std::size_t FNext = 0;
    std::span<const char> FServing;
    Sha256Behind FHash;
};
