#pragma once

#include <QByteArray>
#include <array>

#include "FileSha256.h"

// The SHA-256 of bytes that arrive in pieces of any size (an answer's body as
// the network hands it over): the pieces are gathered into chunks, and each
// full chunk is hashed on the hasher's thread while the next one fills.
class StreamSha256 {
  public:
    StreamSha256();
    void add(const char* bytes, qsizetype size);
    // The digest of every byte added; add() may not follow.
    FileDigest finish();

  private:
    void handOver();

    std::array<QByteArray, 2> FChunks;
    std::size_t FFilling = 0;
    Sha256Behind FHash;
};
