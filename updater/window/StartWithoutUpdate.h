#pragma once

#include <QString>

class WindowDialogs;

// The end of a start that cannot update (RunLock.h: the lock could not be
// taken for a reason of its own): the reason goes where an administrator
// finds it, a line in log/update.log when that can be written and standard
// error always (the desktop session's journal keeps it), the management
// program starts as after every run, and then a box tells the user why
// nothing was updated. Returns the exit code, 1.
int StartWithoutUpdate(const QString& programFolder, const QString& reason, WindowDialogs& dialogs);
