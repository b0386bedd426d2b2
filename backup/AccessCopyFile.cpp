#include "AccessCopyFile.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "FileReplace.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Errors of FICLONE that mean "no clone here": another file system, one
// without shared extents, or a kernel without the call.
bool NoCloneHere(int error) {
    return error == EOPNOTSUPP || error == EXDEV || error == EINVAL || error == ENOTTY ||
           error == ENOSYS || error == EPERM;
}

}  // namespace

PendingFileCopy::PendingFileCopy(const fs::path& source, const fs::path& target,
                                 const FileCopyOptions& options)
    : FTarget(target) {
    const SourceFile opened(source);
    const int in = opened.fd();
    const struct stat& info = opened.info();
    FCopy = std::make_unique<TemporaryBeside>(target);
    const int copy = FCopy->fd();
    // Owner first: a change of owner clears set-id bits the mode may bring.
    if (options.ownerUser || options.ownerGroup) {
        const uid_t user = options.ownerUser.value_or(uid_t(-1));
        const gid_t group = options.ownerGroup.value_or(gid_t(-1));
        // A user may not give a file away, but may keep its group.
        if (::fchown(copy, user, group) != 0) ::fchown(copy, uid_t(-1), group);
    }
    const mode_t mode = options.mode.value_or(info.st_mode & 0777 & ~currentUmask());
    if (::fchmod(copy, mode & 07777) != 0) Fail(errno, target);

    const std::uint64_t total = std::uint64_t(info.st_size);
    if (options.cloneFirst && ::ioctl(copy, FICLONE, in) == 0) {
        FCloned = true;
        if (options.onProgress) options.onProgress(total, total);
    } else {
        if (options.cloneFirst && !NoCloneHere(errno)) Fail(errno, target);
        copyFileBytes(in, copy, total, options.onProgress, source, target);
    }
    if (options.keepModificationTime) {
        const struct timespec times[2] = {info.st_atim, info.st_mtim};
        if (::futimens(copy, times) != 0) Fail(errno, target);
    }
    if (::fsync(copy) != 0) Fail(errno, target);
}

PendingFileCopy::~PendingFileCopy() = default;

int PendingFileCopy::descriptor() const {
    return FCopy->fd();
}

std::string PendingFileCopy::pathBeforeCommit() const {
    return FCopy->pathBeforeCommit();
}

void PendingFileCopy::commit() {
    FCopy->commit();
}
