#include "StreamSha256.h"

#include <algorithm>

StreamSha256::StreamSha256() {
    for (QByteArray& chunk : FChunks) chunk.reserve(qsizetype(kDigestChunkBytes));
}

void StreamSha256::add(const char* bytes, qsizetype size) {
    while (size > 0) {
        QByteArray& chunk = FChunks[FFilling];
        const qsizetype room = qsizetype(kDigestChunkBytes) - chunk.size();
        const qsizetype taken = std::min(room, size);
        chunk.append(bytes, taken);
        bytes += taken;
        size -= taken;
        if (chunk.size() == qsizetype(kDigestChunkBytes)) handOver();
    }
}

void StreamSha256::handOver() {
    const QByteArray& full = FChunks[FFilling];
    // Waits for the other chunk's hash, so it may be filled again below.
    FHash.add(full.constData(), std::size_t(full.size()));
    FFilling ^= 1;
    FChunks[FFilling].resize(0);
}

FileDigest StreamSha256::finish() {
    if (!FChunks[FFilling].isEmpty()) handOver();
    return FHash.finish();
}
