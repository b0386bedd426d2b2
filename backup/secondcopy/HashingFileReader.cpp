#include "HashingFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "FileReplace.h"
#include "SystemErrorText.h"

HashingFileReader::HashingFileReader(const QString& path)
    : FPath(path),
      FChunks{std::vector<char>(kDigestChunkBytes), std::vector<char>(kDigestChunkBytes)} {
    FFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    const int error = FFd < 0                    ? errno
                      : ::fstat(FFd, &info) != 0 ? errno
                      : S_ISREG(info.st_mode)    ? 0
                                                 : EISDIR;
    if (error != 0) {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
        FFailure =
            Failure(QStringLiteral("无法读取备份文件 %1：%2").arg(path, SystemErrorText(error)));
        return;
    }
    FSize = info.st_size;
    ::posix_fadvise(FFd, 0, 0, POSIX_FADV_SEQUENTIAL);
}

HashingFileReader::~HashingFileReader() {
    if (FFd >= 0) ::close(FFd);
}

std::span<const char> HashingFileReader::nextChunk() {
    if (FFd < 0 || !FFailure.ok()) return {};
    std::vector<char>& chunk = FChunks[FNext];
    std::size_t got = 0;
    try {
        got = readAt(FFd, chunk.data(), chunk.size(), std::uint64_t(FOffset),
                     QFile::encodeName(FPath).toStdString());
    } catch (const std::system_error& error) {
        FFailure = Failure(QStringLiteral("无法读取备份文件 %1：%2")
                               .arg(FPath, SystemErrorText(error.code().value())));
        return {};
    }
    if (changedSinceOpened(got, chunk.size())) return {};
    if (got == 0) return {};
    FHash.add(chunk.data(), got);
    FOffset += qint64(got);
    FNext ^= 1;
    return {chunk.data(), got};
}

// A proven backup does not change; one that did while it was sent would
// leave a copy of neither the old bytes nor the new. Found as the chunk that
// ends short of the size or reaches it is read, before its bytes leave: a
// transfer of a known size stops reading at that size, and would never see
// a file that grew.
bool HashingFileReader::changedSinceOpened(std::size_t got, std::size_t asked) {
    const qint64 reached = FOffset + qint64(got);
    char probe = 0;
    const bool endedEarly = got < asked && reached < FSize;
    const bool grew =
        reached > FSize || (reached == FSize && ::pread(FFd, &probe, 1, off_t(FSize)) == 1);
    if (!endedEarly && !grew) return false;
    struct stat now {};
    ::fstat(FFd, &now);
    FFailure = Failure(
        QStringLiteral("备份文件 %1 在复制期间被改动了（开始时 %2 字节，复制中变为 %3 字节）")
            .arg(FPath)
            .arg(FSize)
            .arg(qint64(now.st_size)));
    return true;
}

std::size_t HashingFileReader::readInto(char* into, std::size_t maximum) {
    if (FServing.empty()) FServing = nextChunk();
    if (FServing.empty()) return 0;
    const std::size_t count = std::min(maximum, FServing.size());
    std::memcpy(into, FServing.data(), count);
    FServing = FServing.subspan(count);
    return count;
}

FileDigest HashingFileReader::finish() {
    return FHash.finish();
}
