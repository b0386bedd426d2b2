#pragma once

#include <QString>
#include <QStringList>

// Temporary files that a killed run leaves behind: the whole-file replacement
// writes ".name.XXXXXX" beside its target and renames it over the target, so
// a run killed in between leaves that file, up to the whole file's size.

// Whether fileName is such a temporary file of the file called name.
bool IsTemporaryFileOf(const QString& fileName, const QString& name);

// Removes from folder every temporary file of any name, except the listed
// files themselves (a listed file may look like one). For "update/", where
// only this program writes.
void RemoveLeftoverTemporaries(const QString& folder, const QStringList& keptNames);

// Removes the temporary files of the named file beside it, and nothing else:
// the folder is the program's, and other files there are not ours.
void RemoveLeftoverTemporariesOf(const QString& installedPath);
