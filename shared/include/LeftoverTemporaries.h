#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// Temporary files that a killed run of a tool left beside the files it
// replaces (".NAME.XXXXXX", see FileReplace.h), removed when the next run
// starts.
//
// Every tool holds a shared lock on ".dormivo.lock" in its program folder for
// as long as it runs. At start a tool removes leftovers only when it can take
// that lock exclusively, that is when no other tool runs from the same program
// folder, so no run removes the live temporary file of another. Only files
// last written before this run started are removed.

// A folder outside the program folder where a tool writes files whole (the
// Access backups' folder, often a network share where temporary files must
// have a name), and which temporary files there are its own: those whose
// target's name ownsTarget accepts. Nothing else there is touched.
struct FolderOfOwnFiles {
    std::filesystem::path path;
    std::function<bool(const std::string& targetName)> ownsTarget;
};

class ProgramFolderRun {
  public:
    // Takes the lock, removes the leftovers in the tools' folders and in
    // moreFolders when no other tool runs, and keeps holding the lock shared
    // until destroyed. Missing folders and a lock that cannot be made (a
    // read-only program folder) are no failure: nothing can be replaced there
    // either.
    explicit ProgramFolderRun(const std::filesystem::path& programFolder,
                              const std::vector<FolderOfOwnFiles>& moreFolders = {});
    ~ProgramFolderRun();
    ProgramFolderRun(const ProgramFolderRun&) = delete;
    ProgramFolderRun& operator=(const ProgramFolderRun&) = delete;

    // The temporary files this start removed, for a log or a test.
    const std::vector<std::filesystem::path>& removed() const { return FRemoved; }

  private:
    int FLockFd = -1;
    std::vector<std::filesystem::path> FRemoved;
};

// Who writes in a folder: "update/" is the updater's alone; the program folder
// and "database/" also hold the user's own files.
enum class FolderUse { ToolsOnly, SharedWithUser };

// Whether fileName in folder is a tool's temporary file. In a folder of the
// tools alone every name of the pattern is; elsewhere only the temporary file
// of a file beside it or of a file the tools always write (MySet.ini,
// QV_Lodvik.dat) is.
bool isLeftoverTemporary(const std::filesystem::path& folder, const std::string& fileName,
                         FolderUse use);
