#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>
#include <chrono>
#include <functional>
#include <memory>

#include "AccessBackupOutcome.h"
#include "AccessCopyFile.h"
#include "AccessCopyInUse.h"
#include "AccessCopyView.h"
#include "Outcome.h"

// One whole-file copy of the Access data file, for the backup and the restore.
// The copy goes to a temporary file beside the target and is renamed over it
// only when whole (and, for a backup, proven), so a failure or a crash leaves
// the target as it was (AccessCopyFile.h). The copy keeps the source's
// last-write time, as the system's file copy does, and its permission bits,
// never wider.

// The bar position for a share of the bytes copied: whole tens, 100 only at
// the end. An empty file counts as copied whole.
int AccessCopyPercent(std::uint64_t done, std::uint64_t total);

// Copies source over target, calling onStep with 10, 20, ... 100 in order,
// each once, as the share of bytes copied passes it (a chunk that passes
// several steps calls for each). Throws std::exception whose what() says
// which path failed and why; onStep then has stopped at the last step reached.
// options may name the copy's mode and owner (its progress and time are set
// here).
void CopyAccessFile(const QString& source, const QString& target,
                    const std::function<void(int)>& onStep, const FileCopyOptions& options = {});

// How often a backup copies a data file that is written as it is read, and
// how long it waits in between for the writer to pause.
constexpr int kAccessBackupAttempts = 3;
constexpr std::chrono::milliseconds kAccessBackupPause{100};

// A backup copy that proves itself before it gets its name. The copy is a
// clone where the file system allows; elsewhere the source is read once, and
// the SHA-256 taken of exactly the bytes read as they are written to the
// copy. A source written meanwhile is copied again after pause, up to
// attempts times in all, until one copy finds it holding still; else the last
// copy is kept and the outcome says it was taken while the file was written.
// The copy is read back from the disk as it is written, each range once it
// has reached the disk and its cached pages are dropped, and hashed beside the
// copy (where the file system cannot say a range is on the disk, it is read
// back whole after its flush). Then afterCopy (may be empty; it runs once the
// copy is on disk, with a path that opens it); a copy written to since it was
// read back is read back whole again. The digest of what came back from the
// disk is compared with that of the bytes read. Only a proven copy is named target;
// any other leaves no file behind. A clone is compared with nothing (it is
// the source at one instant, which may have changed since): it is read back
// whole. onStep is called with 10, 20, ... 100 each once, whatever the
// attempts.
AccessBackupOutcome BackupAccessFile(const QString& source, const QString& target,
                                     const std::function<void(int)>& onStep,
                                     const std::function<void(const QString&)>& afterCopy = {},
                                     int attempts = kAccessBackupAttempts,
                                     std::chrono::milliseconds pause = kAccessBackupPause);

// What a backup's closing text adds after "数据库备份成功！" or "数据库备份失败！":
// the check's ending or the reason, how the copy was taken, and who wrote the
// data file meanwhile (when the copy may hold a write half done).
QString AccessBackupDetail(const AccessBackupOutcome& outcome);

// The end of a failed check's reason: the copy that failed is gone.
QString FailedCopyRemovedNote();

// A restore that can be undone: the data file it replaces stays reachable as
// safetyCopy (a second name for the same bytes; where the file system has no
// hard links, the data file renamed, or copied when it lies in another
// folder), and source is copied over dataFile, or over the file a link of
// that name points to (AccessRestoreTarget.h). Returns safetyCopy, or empty
// when there was no data file to keep. A data path that is no regular file,
// or whose folder cannot be written, is refused before anything moves. On a
// failure the step that moved the data file aside is undone
// (RollBackAccessRestore), and when that too fails the reason says so: where
// the data file is now and why it could not be put back. Throws
// std::exception saying why.
QString RestoreAccessFile(const QString& source, const QString& dataFile, const QString& safetyCopy,
                          const std::function<void(int)>& onStep);

// Undoes what a failed restore did before its copy: the data file renamed to
// safetyCopy gets its name back (renamed), or the safety copy beside the
// untouched data file is removed. Done only when the data file is back as it
// was; otherwise why, in Chinese, naming where the data file now is.
Outcome RollBackAccessRestore(const QString& dataFile, const QString& safetyCopy, bool renamed);

// "数据文件未能改回原名（why），现在的文件名是：<safetyCopy>；请把它改名为 <dataFile>"
QString DataFileNotPutBackText(const QString& dataFile, const QString& safetyCopy,
                               const QString& why);

enum class AccessCopyKind {
    Backup,   // BackupAccessFile: copy, then prove it
    Restore,  // RestoreAccessFile: keep the old data file, then copy over it
};

// The closing text of a copy: "数据库备份成功！" or "数据库备份失败！", "数据库还原成功。"
// or "数据库还原失败。", and the detail the view was given.
QString AccessCopyClosingText(AccessCopyKind kind, bool succeeded, const QString& detail);

// One copy of either kind, reported through view as it goes, on the calling
// thread; safetyCopy as for RestoreAccessFile. A backup hands its outcome to
// view.backupChecked before the closing report. Every failure ends in
// view.copyFinished with its reason.
void RunAccessCopy(AccessCopyKind kind, const QString& source, const QString& target,
                   const QString& safetyCopy, AccessCopyView& view);

// Runs an Access copy off the window's thread and reports through its view.
// Frees itself when done.
class AccessCopyWorker : public QThread {
    Q_OBJECT
  public:
    // view must not be null; the thread keeps it as long as it runs. For a
    // restore, safetyCopy is where the replaced data file is kept.
    AccessCopyWorker(std::shared_ptr<AccessCopyView> view, AccessCopyKind kind,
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
