#pragma once

#include <QString>

#include "Outcome.h"

// The names a second copy has in its target's folder, the same for every
// kind of target.

// A copy's name must stay one file directly in the target's folder: no "/",
// no "." or "..", no control character, not empty.
Outcome CheckCopyName(const QString& name);

// ".NAME.uploading": where the bytes go until they are whole. Hidden, and
// never the name of a finished copy, so nothing reads it as one.
QString UploadingName(const QString& name);

// folder + "/" + name, for a folder that may be "/".
QString FileInFolder(const QString& folder, const QString& name);
