#pragma once

#include <QString>
#include <chrono>

// Orders the tools' writes of one settings file. Each write reads the file,
// changes one line and replaces the file whole; two programs doing that at
// once would each replace the other's change with the file as it was before.
// So a write holds an exclusive advisory lock (flock) on "<file>.lock" beside
// the file from its read to its rename, a few milliseconds. Readers take no
// lock: a rename swaps whole files, so a reader sees the old file or the new.
//
// The lock file holds nothing and stays, since removing it would let two
// writers lock two different files of the same name. It stands beside the
// file a link points to, so program folders that share one MySet.ini through
// links share its lock too.

// How long a write waits for another program's write to end. A write takes
// milliseconds; a lock held for seconds belongs to a program that hangs,
// and the user is told instead of waiting without end.
inline constexpr std::chrono::milliseconds kSettingsLockWait{3000};

class SettingsFileLock {
  public:
    // Waits until no other write of the file runs, at most wait; busy() then
    // says whether it waited in vain. A lock file that cannot be made or
    // opened (a read-only folder, where no write can succeed anyway) leaves
    // the write unordered rather than refused; the write then reports its own
    // failure.
    explicit SettingsFileLock(const QString& settingsPath,
                              std::chrono::milliseconds wait = kSettingsLockWait);
    ~SettingsFileLock();
    SettingsFileLock(const SettingsFileLock&) = delete;
    SettingsFileLock& operator=(const SettingsFileLock&) = delete;

    bool held() const { return FFd >= 0; }
    // Another program held the lock for all of the wait.
    bool busy() const { return FBusy; }

    // "<settingsPath>.lock".
    static QString lockPathFor(const QString& settingsPath);

  private:
    int FFd = -1;
    bool FBusy = false;
};
