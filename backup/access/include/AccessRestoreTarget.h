#pragma once

#include <QString>

// The data file a restore writes over, as the file system has it. The
// program folder's database/QV_Lodvik.dat is often a symbolic link into the
// management system's own folder: the restore then writes the file the link
// points to (LinkTarget.h), in that file's folder, and the link stays.

// Why a restore must not write over dataFile, in Chinese; empty when it may.
// It may when the path (or where its links point) is a regular file or
// nothing yet, in a folder that can be written. A folder, a pipe or a device
// under the data file's name is named as what it is; nothing there is moved.
QString AccessRestoreTargetRefusal(const QString& dataFile);
