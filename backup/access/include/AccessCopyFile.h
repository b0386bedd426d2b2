#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "DigestOnDiskBehind.h"
#include "FileReplace.h"

// One copy of a file, written beside its target and given the target's name
// only when its caller has found it good: a copy that fails its check never
// carries the name, and a crash or a kill never leaves a half-written file
// under it.
//
// While it is written the copy has no name where the file system allows
// (O_TMPFILE); elsewhere (a network share, for one) it is
// ".TARGETNAME.XXXXXX", the name every tool recognises as its own temporary
// file (FileReplace.h), so the next run of a tool removes what a killed one
// left (LeftoverTemporaries.h).
//
// The copy's permission bits are the source's, never wider, and narrowed by
// the process's umask like any new file, unless the caller names the mode
// (a restore keeps the mode and owner of the file it replaces).
//
// Failures throw std::system_error whose what() names the path concerned.

struct FileCopyOptions {
    // Permission bits for the copy; none: the source's, narrowed by the umask.
    std::optional<mode_t> mode;
    // Owner for the copy, set where the process may (root may give any owner,
    // a user only a group of their own); none: the process's own.
    std::optional<uid_t> ownerUser;
    std::optional<gid_t> ownerGroup;
    // Give the copy the source's last-write time.
    bool keepModificationTime = true;
    // Try a clone of the source first (FICLONE): on a file system with shared
    // extents the copy is taken at one instant, whatever writes the source.
    bool cloneFirst = false;
    // Copy by reading the source here rather than by the kernel, taking the
    // SHA-256 of exactly the bytes read (digestOfBytesRead()): a backup
    // proves its copy against what it read, whatever writes the source.
    bool digestBytesRead = false;
    // With digestBytesRead: read the copy back from the disk as it is
    // written, each range once it is on the disk and its cached pages are
    // dropped, taking the SHA-256 of what comes back (digestReadBack()), so
    // that proving the copy costs little time after it is written.
    bool readBackAsWritten = false;
    // Called on the copying thread after each chunk, last with done == total.
    std::function<void(std::uint64_t done, std::uint64_t total)> onProgress;
};

class PendingFileCopy {
  public:
    // Copies source into a new file beside target; target is not touched.
    PendingFileCopy(const std::filesystem::path& source, const std::filesystem::path& target,
                    const FileCopyOptions& options);
    // A copy that was not committed leaves nothing behind.
    ~PendingFileCopy();
    PendingFileCopy(const PendingFileCopy&) = delete;
    PendingFileCopy& operator=(const PendingFileCopy&) = delete;

    // True when the copy is a clone of the source, taken at one instant.
    bool cloned() const { return FCloned; }
    // The digest of the bytes read from the source and written to the copy,
    // when FileCopyOptions::digestBytesRead asked for it and the copy is no
    // clone; else empty.
    const FileDigest& digestOfBytesRead() const { return FDigestOfBytesRead; }
    // The digest of the whole copy as read back from the disk while it was
    // written, when FileCopyOptions::readBackAsWritten asked for it and the
    // file system allowed (see DigestOnDiskBehind); else empty.
    const std::optional<FileDigest>& digestReadBack() const { return FDigestReadBack; }
    // True when the copy was written to since it was read back: its size or
    // its times of last change moved. A write sets them to the present; with
    // keepModificationTime the copy's last-write time is its source's, from
    // before the copy, so a write shows even within one tick of the clock.
    // Then digestReadBack() no longer says what the copy holds.
    bool writtenSinceReadBack() const;
    // True when the source was written while it was copied: the kernel
    // reported a write (FileWriteWatch), its size or its times of last change
    // differ after the copy from what they were before, or it was written
    // within the clock tick the copy began in (a later write in that tick
    // would leave its times as they were). Never for a clone.
    bool sourceChanged() const { return FSourceChanged; }
    // The copy, open for reading and writing, flushed to disk.
    int descriptor() const;
    // A path that opens the copy before it has its name (for a check that
    // opens files by name).
    std::string pathBeforeCommit() const;

    // Gives the copy the target's name, replacing any file of that name, and
    // makes the rename reach the disk.
    void commit();

  private:
    std::filesystem::path FTarget;
    std::unique_ptr<TemporaryBeside> FCopy;
    bool FCloned = false;
    FileDigest FDigestOfBytesRead;
    std::optional<FileDigest> FDigestReadBack;
    struct stat FReadBackLook {};
    bool FSourceChanged = false;
};
