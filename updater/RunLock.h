#pragma once

#include <QString>

// One update run at a time per program folder: an advisory lock on a file in
// "update/", held for as long as this object lives. A second start while a run
// holds it ends at once, since the running one installs the files and starts
// the main program. The lock goes with the process, so a killed run leaves
// none behind.
class RunLock {
  public:
    // The lock file's name inside "update/"; no listed file may take it.
    static const QString kFileName;

    explicit RunLock(const QString& updateFolder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    bool held() const { return FDescriptor >= 0; }

  private:
    int FDescriptor = -1;
};
