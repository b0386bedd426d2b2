// The one SHA-256 of a file every tool takes: known digests, a file of many
// chunks, the pages dropped first, the chunks of a copy hashed as they come,
// and a file that cannot be read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <iterator>

#include "FileSha256.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

// Bytes of every value, in no simple period, across several chunks.
QByteArray Pattern(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    quint32 state = 12345;
    for (char& byte : bytes) {
        state = state * 1103515245u + 12345u;
        byte = char(state >> 24);
    }
    return bytes;
}

TEST(FileSha256Test, KnownDigests) {
    TempFolder folder;
    const struct {
        const char* name;
        QByteArray bytes;
        const char* hex;
    } cases[] = {
        {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"million", QByteArray(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.write(c.name, c.bytes);
        const Result<FileDigest> digest = FileSha256(folder.file(c.name));
        ASSERT_TRUE(digest.ok()) << digest.reason().toStdString();
        EXPECT_EQ(digest.value().sha256.toHex(), QByteArray(c.hex));
        EXPECT_EQ(digest.value().size, c.bytes.size());
    }
}

// Chunks end where the file does not: a file a byte past two whole chunks,
// read from an open descriptor with its pages kept or dropped first, and the
// same bytes handed over as a copy hands them, give one digest.
TEST(FileSha256Test, ManyChunksOneDigestHoweverTaken) {
    TempFolder folder;
    const QByteArray bytes = Pattern(qsizetype(2 * kDigestChunkBytes + 1));
    folder.write("big.bin", bytes);
    const QByteArray expected = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);

    const Result<FileDigest> byPath = FileSha256(folder.file("big.bin"));
    ASSERT_TRUE(byPath.ok());
    EXPECT_EQ(byPath.value(), (FileDigest{expected, bytes.size()}));

    const int fd = ::open(QFile::encodeName(folder.file("big.bin")).constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const CachedPages pages : {CachedPages::Kept, CachedPages::Dropped})
        EXPECT_EQ(FileSha256(fd, folder.file("big.bin"), pages), byPath.value());
    ::close(fd);

    // Handed over in pieces of any size that make up the file.
    Sha256Behind hash;
    const qsizetype ends[] = {0, 7, 7 + qsizetype(kDigestChunkBytes),
                              8 + qsizetype(kDigestChunkBytes), bytes.size()};
    for (size_t i = 0; i + 1 < std::size(ends); ++i)
        hash.add(bytes.constData() + ends[i], size_t(ends[i + 1] - ends[i]));
    EXPECT_EQ(hash.finish(), byPath.value());
}

// A file that cannot be read is a failure in the system's words, which is
// not the same as other bytes.
TEST(FileSha256Test, UnreadableFileIsAFailureWithTheSystemsWords) {
    TempFolder folder;
    QDir(folder.path()).mkpath("folder.bin");
    for (const char* name : {"missing.bin", "folder.bin"}) {
        SCOPED_TRACE(name);
        const Result<FileDigest> digest = FileSha256(folder.file(name));
        EXPECT_FALSE(digest.ok());
        EXPECT_FALSE(digest.reason().isEmpty());
    }
}

}  // namespace
