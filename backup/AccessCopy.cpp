#include "AccessCopy.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "BackupProofTexts.h"
#include "FileReplace.h"

int AccessCopyPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) return 100;
    return int(done * 10 / total) * 10;
}

void CopyAccessFile(const QString& source, const QString& target,
                    const std::function<void(int)>& onStep) {
    int reached = 0;
    CopyProgress progress;
    // The system's whole-file copy gives the copy its source's last-write
    // time: a backup shows when its data last changed, and a restored data
    // file carries the time of the data it holds.
    progress.keepModificationTime = true;
    progress.onProgress = [&](std::uint64_t done, std::uint64_t total) {
        const int percent = AccessCopyPercent(done, total);
        while (reached < percent) {
            reached += 10;
            if (onStep) onStep(reached);
        }
    };
    copyFileReplacing(source.toStdString(), target.toStdString(), progress);
}

QByteArray FileChecksumOnDisk(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(
            QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
    // The copy was flushed to disk before its rename; dropping its cached
    // pages makes this read come from the disk, where a fault would show.
    ::posix_fadvise(file.handle(), 0, 0, POSIX_FADV_DONTNEED);
    // OpenSSL's digest uses the processor's SHA instructions where it has
    // them, several times as fast as a portable one.
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> hash(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!hash || !EVP_DigestInit_ex(hash.get(), EVP_sha256(), nullptr))
        throw std::runtime_error("SHA-256 is not available");
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            throw std::runtime_error(
                QStringLiteral("%1: %2").arg(path, file.errorString()).toStdString());
        if (got == 0) break;
        EVP_DigestUpdate(hash.get(), buffer.data(), size_t(got));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(hash.get(), digest, &length);
    return QByteArray(reinterpret_cast<const char*>(digest), int(length));
}

QString AccessCopyMismatch(const QString& source, const QString& copy) {
    try {
        const QByteArray sourceSum = FileChecksumOnDisk(source);
        const QByteArray copySum = FileChecksumOnDisk(copy);
        if (sourceSum == copySum) return {};
        return QStringLiteral("备份文件与数据库文件的 SHA-256 校验和不同（%1 / %2）")
            .arg(QString::fromLatin1(copySum.toHex().left(16)),
                 QString::fromLatin1(sourceSum.toHex().left(16)));
    } catch (const std::exception& error) {
        return QStringLiteral("无法读回：") + QString::fromLocal8Bit(error.what());
    }
}

QString BackupAccessFile(const QString& source, const QString& target,
                         const std::function<void(int)>& onStep,
                         const std::function<void()>& afterCopy) {
    CopyAccessFile(source, target, onStep);
    if (afterCopy) afterCopy();
    return AccessCopyMismatch(source, target);
}

namespace {
[[noreturn]] void FailFor(int error, const QString& path) {
    throw std::system_error(error, std::generic_category(), path.toStdString());
}

// Errors of link() that mean "this file system has no hard links here".
bool NoHardLinksHere(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EMLINK ||
           error == EXDEV;
}
}  // namespace

QString RestoreAccessFile(const QString& source, const QString& dataFile, const QString& safetyCopy,
                          const std::function<void(int)>& onStep) {
    if (!QFileInfo::exists(dataFile)) {
        CopyAccessFile(source, dataFile, onStep);
        return {};
    }
    // A data file nobody may write is not restored over; checked before it
    // could be renamed away, when the copy would no longer see it.
    if (isReadOnly(dataFile.toStdString())) FailFor(EACCES, dataFile);
    const QByteArray data = QFile::encodeName(dataFile);
    const QByteArray safety = QFile::encodeName(safetyCopy);
    // The old bytes stay where they are and get a second name: the copy below
    // renames a new file over the data file's name, which leaves them under
    // the safety name alone, with no second copy written.
    bool renamed = false;
    if (::link(data.constData(), safety.constData()) != 0) {
        const int error = errno;
        if (!NoHardLinksHere(error)) FailFor(error, safetyCopy);
        if (QFileInfo::exists(safetyCopy)) FailFor(EEXIST, safetyCopy);
        if (::rename(data.constData(), safety.constData()) != 0) FailFor(errno, safetyCopy);
        renamed = true;
    }
    try {
        CopyAccessFile(source, dataFile, onStep);
    } catch (...) {
        if (renamed)
            ::rename(safety.constData(), data.constData());
        else
            ::unlink(safety.constData());
        throw;
    }
    return safetyCopy;
}

QString AccessSafetyCopyNote(const QString& safetyCopy) {
    if (safetyCopy.isEmpty()) return {};
    return QStringLiteral("还原前的数据文件保存在：") + safetyCopy;
}

TAccessCopyThread::TAccessCopyThread(std::shared_ptr<AccessCopyView> view, AccessCopyKind kind,
                                     const QString& source, const QString& target,
                                     const QString& safetyCopy, QObject* parent)
    : QThread(parent),
      FView(std::move(view)),
      FKind(kind),
      FSource(source),
      FTarget(target),
      FSafetyCopy(safetyCopy) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TAccessCopyThread::run() {
    const auto onStep = [this](int percent) { FView->stepReached(percent); };
    try {
        switch (FKind) {
            case AccessCopyKind::Backup: {
                const QString mismatch = BackupAccessFile(FSource, FTarget, onStep,
                                                          [this] { FView->copyWritten(FTarget); });
                if (mismatch.isEmpty())
                    FView->copyFinished(true, VerifiedEnding());
                else
                    FView->copyFinished(false, VerifyFailedEnding(mismatch));
                break;
            }
            case AccessCopyKind::Restore:
                FView->copyFinished(true, AccessSafetyCopyNote(RestoreAccessFile(
                                              FSource, FTarget, FSafetyCopy, onStep)));
                break;
        }
    } catch (const std::exception& error) {
        FView->copyFinished(false, QString::fromLocal8Bit(error.what()));
    }
}
