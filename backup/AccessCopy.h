#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <functional>
#include <memory>

#include "AccessCopyView.h"

// One whole-file copy of the Access data file, for the backup and the restore.
// The copy goes to a temporary file beside the target and is renamed over it
// only when whole, so a failure or a crash leaves the target as it was. The
// copy keeps the source's last-write time, as the system's file copy does.

// The bar position for a share of the bytes copied: whole tens, 100 only at
// the end. An empty file counts as copied whole.
int AccessCopyPercent(std::uint64_t done, std::uint64_t total);

// Copies source over target, calling onStep with 10, 20, ... 100 in order,
// each once, as the share of bytes copied passes it (a chunk that passes
// several steps calls for each). Throws std::exception whose what() says
// which path failed and why; onStep then has stopped at the last step reached.
void CopyAccessFile(const QString& source, const QString& target,
                    const std::function<void(int)>& onStep);

// The SHA-256 of the file as it lies on disk: cached pages of it are dropped
// first, so a copy is read back from the disk rather than from the memory it
// was written from. Throws std::runtime_error naming the path and the reason.
QByteArray FileChecksumOnDisk(const QString& path);

// Reads source and copy back and compares their checksums. Empty when they
// agree; otherwise why not, in the user's words.
QString AccessCopyMismatch(const QString& source, const QString& copy);

// A backup copy that proves itself: CopyAccessFile, then afterCopy (may be
// empty; it runs once the copy is on disk), then AccessCopyMismatch. Returns
// the mismatch, empty for a proven copy; throws as CopyAccessFile does.
QString BackupAccessFile(const QString& source, const QString& target,
                         const std::function<void(int)>& onStep,
                         const std::function<void()>& afterCopy = {});

// A restore that can be undone: the data file it replaces stays reachable as
// safetyCopy (a second name for the same bytes, or the data file renamed where
// the file system has no hard links), and source is copied over dataFile.
// Returns safetyCopy, or empty when there was no data file to keep. On a
// failure nothing is left changed: the data file is as it was and no safety
// copy remains. Throws std::exception saying why.
QString RestoreAccessFile(const QString& source, const QString& dataFile, const QString& safetyCopy,
                          const std::function<void(int)>& onStep);

enum class AccessCopyKind {
    Backup,   // BackupAccessFile: copy, then prove it
    Restore,  // RestoreAccessFile: keep the old data file, then copy over it
};

// Runs an Access copy off the window's thread and reports through its view.
// Frees itself when done.
class TAccessCopyThread : public QThread {
    Q_OBJECT
  public:
    // view must not be null; the thread keeps it as long as it runs. For a
    // restore, safetyCopy is where the replaced data file is kept.
    TAccessCopyThread(std::shared_ptr<AccessCopyView> view, AccessCopyKind kind,
                      const QString& source, const QString& target, const QString& safetyCopy = {},
                      QObject* parent = nullptr);

  protected:
    void run() override;

  private:
    const std::shared_ptr<AccessCopyView> FView;
    const AccessCopyKind FKind;
    const QString FSource;
    const QString FTarget;
    const QString FSafetyCopy;
};

// What a successful restore adds to its closing text: where the old data file
// was kept; empty when there was none to keep.
QString AccessSafetyCopyNote(const QString& safetyCopy);
