#pragma once

#include <QString>

// Puts a complete downloaded copy in place of the installed file. On one file
// system the copy is renamed over it: atomic, so the installed path holds the
// old file or the new one and never a mix, and the copy keeps the time its
// last bytes were downloaded, which a later run compares with "datetime".
// Across file systems the copy is copied beside the target and renamed over
// it, with the same time. The copy takes the installed file's permissions, so
// an executable stays executable. True when the new file is in place; the
// copy is gone then.
bool InstallDownloadedCopy(const QString& copyPath, const QString& installedPath);
