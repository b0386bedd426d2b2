#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Whole-file replacement: the new content goes to a temporary file in the
// target's folder, is flushed to disk, and is renamed over the target. A crash
// or a full disk leaves the old file or the new one, never a torn one, and a
// failure leaves the target exactly as it was.
//
// Where the file system allows, the temporary file has no name (O_TMPFILE)
// until it is whole, so a kill while writing leaves nothing behind; it is
// linked as ".NAME.XXXXXX" (six letters or digits, as mkstemp makes them) only
// for the final rename. Elsewhere it has
// that name from the start. A tool removes the ones an earlier run left (see
// LeftoverTemporaries.h).
//
// The new file keeps the replaced file's mode always, and its owner and group
// where this process may give them (root may give any; another user only a
// file that is already its own, and a group it belongs to). A file that did
// not exist gets ReplaceModes::newFileMode.
//
// A target or folder without any write permission bit counts as read-only even
// for root, as the read-only attribute does for everybody on Windows.
//
// Failures throw std::system_error whose what() names the path concerned.

struct ReplaceModes {
    // Permission bits of a target that does not exist yet; none given: 0666
    // less the umask, as a plain create would.
    std::optional<unsigned> newFileMode;
    // Of an existing target's mode, the bits the new file keeps: a narrower
    // mask takes rights away (never adds any).
    unsigned keptModeBits = 07777;
};

void replaceFileWith(const std::filesystem::path& target, std::string_view bytes,
                     const ReplaceModes& modes = {});

struct CopyProgress {
    // Called on the copying thread after each chunk, last with done == total.
    std::function<void(std::uint64_t done, std::uint64_t total)> onProgress;
    // Give the copy the source's last-write time (an installed update keeps the
    // time its last bytes were downloaded).
    bool keepModificationTime = false;
};

void copyFileReplacing(const std::filesystem::path& source, const std::filesystem::path& target,
                       const CopyProgress& progress = {});

// Copies total bytes from the open file source to the open file target, each
// at its current offset, by the kernel; onProgress (may be empty) as in
// CopyProgress. The paths name the files in errors; a source that ends early
// fails with EIO.
void copyFileBytes(int source, int target, std::uint64_t total,
                   const std::function<void(std::uint64_t done, std::uint64_t total)>& onProgress,
                   const std::filesystem::path& sourcePath,
                   const std::filesystem::path& targetPath);

// Writes size bytes at the file's current offset, however many calls it
// takes. Throws like the functions above, naming path.
void writeAll(int fd, const char* data, size_t size, const std::filesystem::path& path);
// Reads from offset until buffer holds size bytes or the file ends; returns
// the bytes read, fewer than size only at the end of the file. Throws like
// the functions above, naming path.
size_t readAt(int fd, char* buffer, size_t size, std::uint64_t offset,
              const std::filesystem::path& path);

// The name of a temporary file for a target named targetName; unique is six
// letters or digits.
std::string temporaryNameFor(std::string_view targetName, std::string_view unique);
// The target's name in a name that temporaryNameFor makes; empty for any other.
std::string_view targetOfTemporaryName(std::string_view fileName);

// True when the path exists and no write bit is set on it.
bool isReadOnly(const std::filesystem::path& path);

// A regular file open for reading, closed when this goes. Throws like the
// functions above; anything but a regular file fails with EISDIR.
class SourceFile {
  public:
    explicit SourceFile(const std::filesystem::path& path);
    ~SourceFile();
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;

    int fd() const { return FFd; }
    const struct stat& info() const { return FInfo; }

  private:
    int FFd = -1;
    struct stat FInfo {};
};

// The process's umask, read without changing it (other threads may be
// creating files at the same moment).
mode_t currentUmask();

// The new file of a replacement, for callers that write it themselves: open
// for reading and writing with mode 0600 (the caller gives it its own),
// without a name or as ".NAME.XXXXXX" beside target as said above. Without
// commit() it leaves nothing behind. Throws like the functions above, also
// for a folder or target that is read-only.
class TemporaryBeside {
  public:
    explicit TemporaryBeside(const std::filesystem::path& target);
    ~TemporaryBeside();
    TemporaryBeside(const TemporaryBeside&) = delete;
    TemporaryBeside& operator=(const TemporaryBeside&) = delete;

    int fd() const { return FFd; }
    // A path that opens the file before it has its name (for a check that
    // opens files by name).
    std::string pathBeforeCommit() const;
    // Flushes the file, gives it the target's name (replacing any file of
    // that name) and makes the rename reach the disk.
    void commit();

  private:
    std::string freshPath() const;
    void createNamed();
    void linkUnderTemporaryName();

    std::filesystem::path FTarget;
    std::filesystem::path FFolder;
    std::string FPath;  // empty while the file has no name
    int FFd = -1;
    bool FCommitted = false;
};
