#pragma once

#include <QByteArray>
#include <QString>

#include "FileSha256.h"
#include "Outcome.h"

// Whether the copy read back from its target (readBack) is the bytes that
// were sent and, when expectedSha256 is not empty, the backup that was
// proven; the failure names the copy at location, which the caller deletes.
Outcome CheckReadBack(const FileDigest& readBack, const FileDigest& sent,
                      const QByteArray& expectedSha256, const QString& location);
