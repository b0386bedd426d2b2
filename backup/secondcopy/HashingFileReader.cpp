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
    const int error = FFd < 0 ? errno : ::fstat(FFd, &info) != 0 ? errno : S_ISREG(info.st_mode) ? 0 : EISDIR;
    if (error != 0) {
        if (FFd >= 0) ::close(FFd);
        FFd = -1;
        FFailure = Failure(QStringLiteral("无法读取备份文件 %1：%2").arg(path, SystemErrorText(error)));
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
        got = readAt(FFd, chunk.data(), chunk.size(), std::uint64_t(FOffset), QFile::encodeName(FPath).toStdString());
    } catch (const std::system_error& error) {
        FFailure = Failure(QStringLiteral("无法读取备份文件 %1：%2")
                               .arg(FPath, SystemErrorText(error.code().value())));
        return {};
    }
    if (got == 0) return {};
    FHash.add(chunk.data(), got);
    FOffset += qint64(got);
    FNext ^= 1;
    return {chunk.data(), got};
}

std::size_t HashingFileReader::readInto(char* into, std::size_t maximum) {
    if (FServing.empty()) FServing = nextChunk();
    const std::size_t count = std::min(maximum, FServing.size());
    // At the end the span is empty and its data() null, which memcpy may not be given.
    if (count == 0) return 0;
    std::memcpy(into, FServing.data(), count);
    FServing = FServing.subspan(count);
    return count;
}

FileDigest HashingFileReader::finish() {
    return FHash.finish();
}
