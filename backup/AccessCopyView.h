#pragma once

#include <QString>

// What an Access copy shows in its window. Called on the copying thread; an
// implementation hands every call to the window's thread without waiting, in
// the order the calls were made.
class AccessCopyView {
  public:
    virtual ~AccessCopyView() = default;
    // 10, 20, ... 100 as the share of bytes copied passes each.
    virtual void stepReached(int percent) = 0;
    // A backup copy is on disk and about to be checked: called before the
    // check starts, with a path that opens the copy (it gets its name only
    // once proven).
    virtual void copyWritten(const QString& pendingCopy) = 0;
    // Last. On success, detail is what the closing text adds: a backup's
    // VerifiedEnding(), or where a restore kept the old data file (empty when
    // there was none). On failure it says why; a backup whose copy differs
    // from its source fails with VerifyFailedEnding(reason).
    virtual void copyFinished(bool succeeded, const QString& detail) = 0;
};
