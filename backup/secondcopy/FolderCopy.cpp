/*
 * Places, lists and deletes second copies in a folder this machine mounts, using POSIX calls.
 * FolderPut makes sure the folder exists and writes the backup under its hidden uploading name,
 * hashing it as it goes. It then fsyncs and closes the file, renames it to the final name, syncs
 * the folder, reads the copy back with cached pages dropped and compares the digests. A failure
 * before the rename removes the temporary file, and a failed comparison removes the copy. Progress
 * counts the write and the read-back as two halves, so it runs up to twice the file size.
 * Disk-full and quota errors become the shared disk-full message.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <system_error>

#include "CopyNames.h"
#include "FileReplace.h"
#include "HashingFileReader.h"
#include "ReadBackCheck.h"
#include "SecondCopyTexts.h"
#include "SystemErrorText.h"
#include "TargetStores.h"

namespace {

QByteArray Native(const QString& path) {
    return QFile::encodeName(path);
}

Outcome FolderFailure(const SecondCopyTarget& target, const QString& doing, int error) {
    // A full disk (ENOSPC) and an exhausted quota (EDQUOT) read alike; any other error names the
    // step and the system's text for it.
    if (error == ENOSPC || error == EDQUOT) return Failure(DiskFullText(target));
    return Failure(QStringLiteral("%1失败：%2").arg(doing, SystemErrorText(error)));
}

// A rename or an unlink reaches the disk only with its folder.
void SyncFolder(const QString& folder) {
    const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A folder that cannot be opened is left unsynced, and fsync's result is not checked: the copy
    // has already been judged by then.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The folder must be there; its last level is made when its parent is (a
// share mounted at the parent, a first run), a deeper missing tree points at
// a typing error or a share that is not mounted, which the user must see.
Outcome EnsureFolder(const SecondCopyTarget& target) {
    struct stat info {};
    if (::stat(Native(target.path).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return {};
        return Failure(QStringLiteral("第二份备份位置 %1 不是文件夹").arg(target.path));
    }
    // mkdir runs only after stat said ENOENT. If the parent is missing too, mkdir sets ENOENT
    // again and the next check reports it; mkdir's other errors, and stat's errors other than
    // ENOENT, go to FolderFailure.
    if (errno == ENOENT && ::mkdir(Native(target.path).constData(), 0777) == 0) return {};
    if (errno == ENOENT)
        return Failure(
            QStringLiteral(
                "第二份备份文件夹 %1 不存在（它的上一级文件夹也不存在，共享是否已挂载？）")
                .arg(target.path));
    return FolderFailure(target, QStringLiteral("打开第二份备份文件夹 %1 ").arg(target.path),
                         errno);
}

// An open file closed once, however the copy ends.
struct OpenFile {
    // -1 means nothing is open and the destructor does nothing.
    int fd = -1;
    ~OpenFile() {
        if (fd >= 0) ::close(fd);
    }
    // close() reports what a network share kept back until then.
    int closeReportingError() {
        const int result = ::close(fd);
        // fd becomes -1 even when close fails, so the destructor never closes it a second time.
        fd = -1;
        return result == 0 ? 0 : errno;
    }
};

// Writes the reader's chunks into fd; the source's own failure comes first.
Outcome WriteChunks(HashingFileReader& reader, int fd, const SecondCopyTarget& target,
                    const QString& temporary, const SecondCopyProgress& progress,
                    const std::atomic_bool* cancel) {
    qint64 done = 0;
    for (std::span<const char> chunk = reader.nextChunk(); !chunk.empty();
         chunk = reader.nextChunk()) {
        // Cancelling is checked before each write, so at most one chunk is written after the flag
        // is set.
        if (cancel && *cancel) return Failure(CancelledText());
        try {
            writeAll(fd, chunk.data(), chunk.size(), Native(temporary).toStdString());
        } catch (const std::system_error& error) {
            return FolderFailure(target, QStringLiteral("写入 %1 ").arg(temporary),
                                 error.code().value());
        }
        done += qint64(chunk.size());
        // The total is twice the size because the read-back is the second half: for a 100 MB file,
        // the write ends at 100 of 200 MB.
        if (progress) progress(done, 2 * reader.size());
    }
    // A read failure, such as the file changing size, ends the loop with an empty chunk and is
    // reported ahead of a cancel.
    if (!reader.failure().ok()) return reader.failure();
    // Checked again because a cancel that comes after the last chunk would otherwise go unseen
    // until the rename.
    if (cancel && *cancel) return Failure(CancelledText());
    return {};
}

// The bytes under the temporary name, flushed, then renamed to the final
// name: the final name only ever holds a whole copy.
Result<FileDigest> WriteWhole(const SecondCopyTarget& target, const QString& localFile,
                              const QString& temporary, const QString& copyPath,
                              const SecondCopyProgress& progress, const std::atomic_bool* cancel) {
    HashingFileReader reader(localFile);
    if (!reader.isOpen()) return reader.failure();
    OpenFile out;
    // O_TRUNC overwrites a temporary file left by an earlier run; mode 0600 is further narrowed by
    // the umask.
    out.fd = ::open(Native(temporary).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out.fd < 0) return FolderFailure(target, QStringLiteral("建立 %1 ").arg(temporary), errno);
    if (const Outcome written = WriteChunks(reader, out.fd, target, temporary, progress, cancel);
        !written.ok())
        return written;
    // The data must be on disk before the rename makes the name final; a share's late errors then
    // surface through close.
    if (::fsync(out.fd) != 0)
        return FolderFailure(target, QStringLiteral("写入 %1 ").arg(temporary), errno);
    if (const int error = out.closeReportingError(); error != 0)
        return FolderFailure(target, QStringLiteral("写入 %1 ").arg(temporary), error);
    if (::rename(Native(temporary).constData(), Native(copyPath).constData()) != 0)
        return FolderFailure(target, QStringLiteral("把 %1 改名为 %2 ").arg(temporary, copyPath),
                             errno);
    SyncFolder(target.path);
    // The digest covers exactly the bytes that were written and is only taken once they are under
    // the final name.
    return reader.finish();
}

// The copy as the disk holds it, its cached pages dropped first.
Result<FileDigest> ReadBack(const QString& copyPath) {
    OpenFile in;
    in.fd = ::open(Native(copyPath).constData(), O_RDONLY | O_CLOEXEC);
    if (in.fd < 0)
        return Failure(
            QStringLiteral("无法读回第二份备份 %1：%2").arg(copyPath, SystemErrorText(errno)));
    try {
        return FileSha256(in.fd, copyPath, CachedPages::Dropped);
    } catch (const std::system_error& error) {
        return Failure(QStringLiteral("无法读回第二份备份 %1：%2")
                           .arg(copyPath, SystemErrorText(error.code().value())));
    }
}

}  // namespace

Result<SecondCopyPlaced> FolderPut(const SecondCopyTarget& target, const SecondCopyAccess&,
                                   const QString& localFile, const QString& name,
                                   const QByteArray& expectedSha256,
                                   const SecondCopyProgress& progress,
                                   const std::atomic_bool* cancel) {
    if (const Outcome folder = EnsureFolder(target); !folder.ok()) return folder;
    const QString temporary = FileInFolder(target.path, UploadingName(name));
    const QString copyPath = FileInFolder(target.path, name);
    const Result<FileDigest> sent =
        WriteWhole(target, localFile, temporary, copyPath, progress, cancel);
    if (!sent.ok()) {
        ::unlink(Native(temporary).constData());
        return sent.outcome();
    }
    const Result<FileDigest> readBack = ReadBack(copyPath);
    // CheckReadBack weighs the digest read back from disk against the digest of the bytes sent and
    // against expectedSha256.
    Outcome same = readBack.ok()
                       ? CheckReadBack(readBack.value(), sent.value(), expectedSha256, copyPath)
                       : readBack.outcome();
    if (!same.ok()) {
        ::unlink(Native(copyPath).constData());
        SyncFolder(target.path);
        return same;
    }
    // Sets the bar to the full total; the read-back drove no progress of its own.
    if (progress) progress(2 * sent.value().size, 2 * sent.value().size);
    // The reported hash is the one read back from disk.
    return SecondCopyPlaced{copyPath, sent.value().size, readBack.value().sha256};
}

Result<QList<SecondCopyItem>> FolderList(const SecondCopyTarget& target, const SecondCopyAccess&) {
    const QDir folder(target.path);
    if (!folder.exists())
        return Failure(QStringLiteral("第二份备份文件夹 %1 不存在").arg(target.path));
    QList<SecondCopyItem> items;
    // Hidden entries are included, so leftover ".name.uploading" temporaries show up as well;
    // entries are sorted by name.
    for (const QFileInfo& file :
         folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        items.append({file.fileName(), file.size()});
    return items;
}

Outcome FolderDelete(const SecondCopyTarget& target, const SecondCopyAccess&, const QString& name) {
    const QString file = FileInFolder(target.path, name);
    // A file that is already gone (ENOENT) counts as deleted, so a repeated delete succeeds.
    if (::unlink(Native(file).constData()) != 0 && errno != ENOENT)
        return FolderFailure(target, QStringLiteral("删除第二份备份 %1 ").arg(file), errno);
    SyncFolder(target.path);
    return {};
}
