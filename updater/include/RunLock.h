#pragma once

#include <QString>

// One update run at a time per program folder: an advisory lock on a file in
// "update/", held for as long as this object lives. A second start while a run
// holds it ends at once, since the running one installs the files and starts
// the main program. The lock goes with the process, so a killed run leaves
// none behind.
//
// A lock that cannot be taken for another reason (a program folder this user
// may not write, as after an install by another account; a read-only file
// system) is no other run: the caller says why and starts the main program.
class RunLock {
  public:
    // The lock file's name inside "update/"; no listed file may take it.
    static const QString kFileName;

    enum class Standing {
        Held,        // this run holds the lock
        AnotherRun,  // a run in the same program folder holds it
        Unavailable  // it could not be taken at all: unavailableText() says why
    };

    // Makes updateFolder when it is missing, then takes the lock in it.
    explicit RunLock(const QString& updateFolder);
    ~RunLock();
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    Standing standing() const { return FStanding; }
    bool held() const { return FStanding == Standing::Held; }

    // For Unavailable: what a user reads, in Chinese, with the path and the
    // system's own words in parentheses.
    QString unavailableText() const;

  private:
    void fail(int error, const QString& path);

    int FDescriptor = -1;
    Standing FStanding = Standing::Unavailable;
    int FError = 0;       // errno of the step that failed
    QString FFailedPath;  // what that step worked on
};
