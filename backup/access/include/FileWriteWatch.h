#pragma once

#include <filesystem>

// Notices writes to a file by any process, as the kernel reports them
// (inotify), from the moment the watch is set. A copy compares the file's
// size and times before and after as well; on some kernels and file systems
// the times of a file written in place do not move while the writer keeps
// it open, and a write that keeps the size then shows only here. The kernel
// does not report writes through a memory mapping: those writers are found
// by FindFileUsers (AccessCopyInUse.h).
class FileWriteWatch {
  public:
    // A watch that cannot be set (the user's limit of watches reached, a
    // file system without inotify) reports nothing; the caller's other
    // checks still hold.
    explicit FileWriteWatch(const std::filesystem::path& file);
    ~FileWriteWatch();
    FileWriteWatch(const FileWriteWatch&) = delete;
    FileWriteWatch& operator=(const FileWriteWatch&) = delete;

    bool watching() const { return FWatch >= 0; }
    // True once a write to the file was reported since the watch was set,
    // or when the kernel dropped reports (its queue overflowed).
    bool written();

  private:
    int FInotify = -1;
    int FWatch = -1;
    bool FWritten = false;
};
