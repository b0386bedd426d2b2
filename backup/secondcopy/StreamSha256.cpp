#include "StreamSha256.h"

#include <algorithm>
#include <cstring>

StreamSha256::StreamSha256()
    : FChunks{std::vector<char>(kDigestChunkBytes), std::vector<char>(kDigestChunkBytes)} {}

void StreamSha256::add(const char* data, std::size_t size) {
    while (size > 0) {
        std::vector<char>& chunk = FChunks[FFilling];
        const std::size_t count = std::min(size, chunk.size() - FUsed);
        std::memcpy(chunk.data() + FUsed, data, count);
        FUsed += count;
        data += count;
        size -= count;
        if (FUsed == chunk.size()) handOver();
    }
}

// The chunk hashed now was handed over two chunks ago at the earliest, and
// Sha256Behind::add waits for the one before: the chunk filled next is free.
void StreamSha256::handOver() {
    FHash.add(FChunks[FFilling].data(), FUsed);
    FFilling ^= 1;
    FUsed = 0;
}

FileDigest StreamSha256::finish() {
    if (FUsed > 0) handOver();
    return FHash.finish();
}
