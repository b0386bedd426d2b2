#pragma once

#include <QString>
#include <optional>

#include "Outcome.h"

// Puts a complete downloaded copy in place of the installed file. On one file
// system the copy is flushed to disk and renamed over it, then the folder is
// flushed: atomic and durable, so after a crash or a power cut the installed
// path holds the old file or the whole new one, never an empty or torn one.
// The copy keeps the time its last bytes were downloaded, which a later run
// compares with "datetime". Across file systems the copy is copied beside the
// target, flushed and renamed over it, with the same time.
//
// Permissions: mode when the manifest names one; otherwise a replaced file's
// own, so an executable stays executable, and 0644 for a new file.
// Done when the new file is in place (the copy is gone then); otherwise why not.
Outcome InstallDownloadedCopy(const QString& copyPath, const QString& installedPath,
                              std::optional<unsigned> mode = std::nullopt);
