/*
 * Cleans up temporary files left by crashed saves, once per start that finds no other tool
 * running. ProgramFolderRun tries an exclusive lock on a lock file in the program folder; only
 * when it gets one does it remove temporary-named regular files written before this run began,
 * from the tool folders and the caller's folders, listing each removed path. It then holds the
 * lock shared for its whole lifetime, so a later start cannot get the exclusive lock and leaves
 * other runs' temporaries alone.
 */
#include "LeftoverTemporaries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>
#include <system_error>

#include "FileReplace.h"

namespace fs = std::filesystem;

namespace {

struct ToolFolder {
    fs::path path;
    FolderUse use;
};

std::vector<ToolFolder> foldersWrittenByTools(const fs::path& programFolder) {
    return {{programFolder, FolderUse::SharedWithUser},
            {programFolder / "database", FolderUse::SharedWithUser},
            {programFolder / "update", FolderUse::ToolsOnly}};
}

void removeLeftoversIn(const fs::path& folder,
                       const std::function<bool(const std::string& fileName)>& isLeftover,
                       fs::file_time_type startedAt, std::vector<fs::path>* removed) {
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    // A missing or unreadable folder is skipped without a word.
    if (error) return;
    for (const fs::directory_entry& entry : entries) {
        if (!isLeftover(entry.path().filename().string())) continue;
        // A symbolic link or a folder by that name is nothing a tool made.
        if (entry.is_symlink(error) || !entry.is_regular_file(error)) continue;
        const fs::file_time_type written = entry.last_write_time(error);
        // A temporary written after this run started may belong to a save still in progress.
        if (error || written >= startedAt) continue;
        // A file that cannot be removed is simply not listed.
        if (fs::remove(entry.path(), error)) removed->push_back(entry.path());
    }
}

}  // namespace

bool isLeftoverTemporary(const fs::path& folder, const std::string& fileName, FolderUse use) {
    const std::string_view target = targetOfTemporaryName(fileName);
    if (target.empty()) return false;
    // In a folder only tools write, any temporary-shaped name counts; in a shared one,
    // ".MySet.ini.Ab12Cd" counts by its target's name, and any other only when its target exists
    // as a regular file, so a user's own dot file of that shape survives.
    if (use == FolderUse::ToolsOnly || target == "MySet.ini" || target == "QV_Lodvik.dat")
        return true;
    std::error_code error;
    return fs::is_regular_file(folder / std::string(target), error);
}

ProgramFolderRun::ProgramFolderRun(const fs::path& programFolder,
                                   const std::vector<FolderOfOwnFiles>& moreFolders) {
    const fs::file_time_type startedAt = fs::file_time_type::clock::now();
    const fs::path lockPath = programFolder / ".dormivo.lock";
    FLockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // A read-only descriptor still takes a flock.
    if (FLockFd < 0) FLockFd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC);
    // Without a lock file no cleanup is done and no lock is held.
    if (FLockFd < 0) return;
    // Non-blocking: a lock held by any other run, shared or exclusive, fails at once and skips the
    // cleanup.
    if (::flock(FLockFd, LOCK_EX | LOCK_NB) == 0) {
        for (const ToolFolder& folder : foldersWrittenByTools(programFolder))
            removeLeftoversIn(
                folder.path,
                [&folder](const std::string& name) {
                    return isLeftoverTemporary(folder.path, name, folder.use);
                },
                startedAt, &FRemoved);
        for (const FolderOfOwnFiles& folder : moreFolders) {
            if (folder.path.empty()) continue;
            removeLeftoversIn(
                folder.path,
                [&folder](const std::string& name) {
                    const std::string_view target = targetOfTemporaryName(name);
                    return !target.empty() && folder.ownsTarget(std::string(target));
                },
                startedAt, &FRemoved);
        }
    }
    // Shared from here on: other tools may start beside this one, and none of
    // them may clean up while this one runs. Waits only while another start
    // is cleaning up.
    while (::flock(FLockFd, LOCK_SH) != 0 && errno == EINTR) {
    }
}

ProgramFolderRun::~ProgramFolderRun() {
    if (FLockFd >= 0) ::close(FLockFd);
}
