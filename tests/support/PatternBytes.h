#pragma once

#include <QByteArray>

// Bytes that differ from position to position, so a block written twice,
// skipped or shifted shows in a comparison.
inline QByteArray patternBytes(qint64 size, int salt = 1) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 2463534242u + static_cast<quint32>(salt);
    for (qint64 i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state);
    }
    return bytes;
}
