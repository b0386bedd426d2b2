#include "AccessCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "AccessCopyFile.h"
#include "AccessRestoreTarget.h"
#include "BackupProofTexts.h"
#include "FileReplace.h"
#include "FileSha256.h"
#include "LinkTarget.h"
#include "RestoreRules.h"
#include "SystemErrorText.h"

int AccessCopyPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) return 100;
    return int(done * 10 / total) * 10;
}

namespace {
FileCopyOptions WithSteps(FileCopyOptions options, const std::function<void(int)>& onStep,
                          int* reached) {
    // The system's whole-file copy gives the copy its source's last-write
    // time: a backup shows when its data last changed, and a restored data
    // file carries the time of the data it holds.
    options.keepModificationTime = true;
    options.onProgress = [onStep, reached](std::uint64_t done, std::uint64_t total) {
        const int percent = AccessCopyPercent(done, total);
        while (*reached < percent) {
            *reached += 10;
            if (onStep) onStep(*reached);
        }
    };
    return options;
}
}  // namespace

void CopyAccessFile(const QString& source, const QString& target,
                    const std::function<void(int)>& onStep, const FileCopyOptions& options) {
    int reached = 0;
    PendingFileCopy copy(source.toStdString(), target.toStdString(),
                         WithSteps(options, onStep, &reached));
    copy.commit();
}

namespace {
QString ShortSum(const QByteArray& sum) {
    return QString::fromLatin1(sum.toHex().left(16));
}

QString SumsDiffer(const QByteArray& copySum, const QByteArray& sourceSum) {
    return QStringLiteral("备份文件与数据库文件的 SHA-256 校验和不同（%1 / %2）")
        .arg(ShortSum(copySum), ShortSum(sourceSum));
}
}  // namespace

AccessBackupOutcome BackupAccessFile(const QString& source, const QString& target,
                                     const std::function<void(int)>& onStep,
                                     const std::function<void(const QString&)>& afterCopy,
                                     int attempts, std::chrono::milliseconds pause) {
    AccessBackupOutcome outcome;
    // Looked at before the copy: a program that writes the file then may be
    // half-way through a change the copy catches.
    outcome.users = FindFileUsers(source);
    // Shared by the attempts: the bar never goes back for a second one.
    int reached = 0;
    FileCopyOptions options;
    // At one instant where the file system can: nothing written meanwhile
    // lands in the copy half-way.
    options.cloneFirst = true;
    options.digestBytesRead = true;
    options.readBackAsWritten = true;
    options = WithSteps(options, onStep, &reached);
    std::optional<PendingFileCopy> copy;
    for (outcome.attempts = 1;; ++outcome.attempts) {
        // The copy caught mid-write goes before the next is made: never two
        // copies of the data file on the disk at once.
        copy.reset();
        try {
            copy.emplace(source.toStdString(), target.toStdString(), options);
        } catch (const std::exception& error) {
            outcome.reason = QString::fromLocal8Bit(error.what());
            return outcome;
        }
        if (!copy->sourceChanged() || outcome.attempts >= attempts) break;
        std::this_thread::sleep_for(pause);
    }
    outcome.cloned = copy->cloned();
    // A clone cannot tell whether a program that had the file open for
    // writing was half-way through a change at its instant.
    outcome.changedWhileCopying =
        outcome.cloned ? outcome.users.anyWriter() : copy->sourceChanged();
    const QString pending = QString::fromStdString(copy->pathBeforeCommit());
    if (afterCopy) afterCopy(pending);
    // Checked before it has the backup's name: a copy that fails never
    // carries it, and is gone with its temporary file.
    QString mismatch;
    FileDigest onDisk;
    try {
        // Read back from the disk as it was written where the file system
        // allowed; read back whole now where not, or where the copy was
        // written to since.
        const std::optional<FileDigest>& readBack = copy->digestReadBack();
        onDisk = readBack && !copy->writtenSinceReadBack()
                     ? *readBack
                     : FileSha256(copy->descriptor(), target, CachedPages::Dropped);
        // A clone is the source as it was at one instant; only its own bytes
        // can be read back. Any other copy must hold exactly what was read.
        const FileDigest& read = copy->digestOfBytesRead();
        if (!outcome.cloned && onDisk != read) mismatch = SumsDiffer(onDisk.sha256, read.sha256);
    } catch (const std::exception& error) {
        mismatch = QStringLiteral("无法读回：") + QString::fromLocal8Bit(error.what());
    }
    if (!mismatch.isEmpty()) {
        outcome.reason = VerifyFailedEnding(mismatch) + FailedCopyRemovedNote();
        return outcome;
    }
    try {
        copy->commit();
    } catch (const std::exception& error) {
        outcome.reason = QString::fromLocal8Bit(error.what());
        return outcome;
    }
    outcome.proven = true;
    outcome.sha256 = onDisk.sha256;
    outcome.size = onDisk.size;
    return outcome;
}

QString FailedCopyRemovedNote() {
    return QStringLiteral("；未通过校验的副本已删除，没有留下备份文件");
}

QString AccessBackupDetail(const AccessBackupOutcome& outcome) {
    QString detail = outcome.proven ? VerifiedEnding() : outcome.reason;
    if (outcome.proven && outcome.cloned)
        detail += QStringLiteral("（用文件系统的克隆在同一时刻复制）");
    if (outcome.changedWhileCopying) detail += BackupInUseNote(outcome.users);
    return detail;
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
    if (const QString refusal = AccessRestoreTargetRefusal(dataFile); !refusal.isEmpty())
        throw std::runtime_error(refusal.toStdString());
    // Where a link points: the file the management system opens. Written in
    // its own folder, so the link keeps pointing at the restored data.
    const QString live = linkTarget(dataFile);
    if (!QFileInfo::exists(live)) {
        CopyAccessFile(source, live, onStep);
        return {};
    }
    // A data file nobody may write is not restored over; checked before it
    // could be renamed away, when the copy would no longer see it.
    if (isReadOnly(live.toStdString())) FailFor(EACCES, live);
    const QByteArray data = QFile::encodeName(live);
    // The restored file is the data file the program knows: its mode and
    // owner, not those of the backup it came from.
    struct stat replaced {};
    if (::stat(data.constData(), &replaced) != 0) FailFor(errno, live);
    FileCopyOptions keep;
    keep.mode = replaced.st_mode & 07777;
    keep.ownerUser = replaced.st_uid;
    keep.ownerGroup = replaced.st_gid;
    const QByteArray safety = QFile::encodeName(safetyCopy);
    // The old bytes stay where they are and get a second name: the copy below
    // renames a new file over the data file's name, which leaves them under
    // the safety name alone, with no second copy written. The name is the
    // file's own, never the link's: a link would follow the live file.
    bool renamed = false;
    if (::link(data.constData(), safety.constData()) != 0) {
        const int error = errno;
        if (!NoHardLinksHere(error)) FailFor(error, safetyCopy);
        if (QFileInfo::exists(safetyCopy)) FailFor(EEXIST, safetyCopy);
        // Without a second name, the old file itself moves to the safety
        // name where it can; a data file on another disk than its link is
        // copied there instead.
        if (QFileInfo(live).path() == QFileInfo(safetyCopy).path()) {
            if (::rename(data.constData(), safety.constData()) != 0) FailFor(errno, safetyCopy);
            renamed = true;
        } else {
            CopyAccessFile(live, safetyCopy, {}, keep);
        }
    }
    try {
        CopyAccessFile(source, live, onStep, keep);
    } catch (const std::exception& error) {
        const Outcome rolledBack = RollBackAccessRestore(live, safetyCopy, renamed);
        if (rolledBack.ok()) throw;
        // The data file may now be known only by the safety name: the
        // person must hear where it is, not that nothing changed.
        throw std::runtime_error(
            (QString::fromLocal8Bit(error.what()) + QStringLiteral("；") + rolledBack.reason())
                .toStdString());
    }
    return safetyCopy;
}

Outcome RollBackAccessRestore(const QString& dataFile, const QString& safetyCopy, bool renamed) {
    const QByteArray data = QFile::encodeName(dataFile);
    const QByteArray safety = QFile::encodeName(safetyCopy);
    if (renamed) {
        if (::rename(safety.constData(), data.constData()) == 0) return {};
        return Failure(DataFileNotPutBackText(dataFile, safetyCopy, SystemWords(errno)));
    }
    // The data file never left its name: only the second name (or the copy
    // in another folder) goes.
    if (::unlink(safety.constData()) == 0 || errno == ENOENT) return {};
    return Failure(QStringLiteral("数据文件未改动，但还原前留下的文件未能删除（%1）：%2")
                       .arg(SystemWords(errno), safetyCopy));
}

QString DataFileNotPutBackText(const QString& dataFile, const QString& safetyCopy,
                               const QString& why) {
    return QStringLiteral("数据文件未能改回原名（%1），现在的文件名是：%2；请把它改名为 %3")
        .arg(why, safetyCopy, dataFile);
}

QString AccessSafetyCopyNote(const QString& safetyCopy) {
    if (safetyCopy.isEmpty()) return {};
    return QStringLiteral("还原前的数据文件保存在：") + safetyCopy;
}

AccessCopyWorker::AccessCopyWorker(std::shared_ptr<AccessCopyView> view, AccessCopyKind kind,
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

void AccessCopyWorker::run() {
    RunAccessCopy(FKind, FSource, FTarget, FSafetyCopy, *FView);
}

void RunAccessCopy(AccessCopyKind kind, const QString& source, const QString& target,
                   const QString& safetyCopy, AccessCopyView& view) {
    const auto onStep = [&view](int percent) { view.stepReached(percent); };
    try {
        switch (kind) {
            case AccessCopyKind::Backup: {
                const AccessBackupOutcome outcome = BackupAccessFile(
                    source, target, onStep,
                    [&view](const QString& pending) { view.copyWritten(pending); });
                view.backupChecked(outcome);
                view.copyFinished(outcome.proven, AccessBackupDetail(outcome));
                break;
            }
            case AccessCopyKind::Restore:
                view.copyFinished(true, AccessSafetyCopyNote(
                                            RestoreAccessFile(source, target, safetyCopy, onStep)));
                break;
        }
    } catch (const std::exception& error) {
        view.copyFinished(false, QString::fromLocal8Bit(error.what()));
    }
}

QString AccessCopyClosingText(AccessCopyKind kind, bool succeeded, const QString& detail) {
    if (kind == AccessCopyKind::Restore)
        return RestoreResultText(succeeded ? RestoreCode::Succeeded : RestoreCode::Failed) + detail;
    return (succeeded ? QStringLiteral("数据库备份成功！") : QStringLiteral("数据库备份失败！")) +
           detail;
}
