#pragma once

#include <QString>
#include <QStringList>

// "Setvanta --update-host URL": sets the update server of the program folder
// without a window or a display, so scripts/install.sh points an installed
// folder at an office's own server. The value is checked as the window's
// field is (UpdateServerSetting.h); an empty one returns to the built-in
// server. Only that key of MySet.ini is written.

// Whether the command line asks for it (its first argument is --update-host).
bool asksForUpdateHost(const QStringList& arguments);

// Runs it on the folder's MySet.ini: 0 when written, 2 for a refused value or
// a missing one, 1 when the file cannot be written. What it did or why not
// goes to standard output or standard error, in Chinese.
int setUpdateHostCommand(const QString& programFolder, const QStringList& arguments);
