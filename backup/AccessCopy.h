#pragma once

#include <QString>
#include <QThread>
#include <functional>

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

// Runs CopyAccessFile off the window's thread and reports through queued
// signals. Frees itself when done.
class TAccessCopyThread : public QThread {
    Q_OBJECT
  public:
    TAccessCopyThread(const QString& source, const QString& target, QObject* parent = nullptr);

  signals:
    void stepReached(int percent);
    // failureReason is empty on success.
    void copyFinished(bool succeeded, const QString& failureReason);

  protected:
    void run() override;

  private:
    const QString FSource;
    const QString FTarget;
};
