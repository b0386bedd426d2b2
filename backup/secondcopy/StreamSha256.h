#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "FileSha256.h"

// SHA-256 of a stream that arrives in small pieces (a transfer's write
// calls, whose buffer is reused at once): the pieces are gathered into
// chunks, and each full chunk is hashed on Sha256Behind's thread while the
// next one fills.
class StreamSha256 {
  public:
    StreamSha256();
    void add(const char* data, std::size_t size);
    // The digest of every byte added; add() may not follow.
    FileDigest finish();

  private:
    void handOver();

    std::array<std::vector<char>, 2> FChunks;
    std::size_t FFilling = 0;
    std::size_t FUsed = 0;
    Sha256Behind FHash;
};
