#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

#include "Outcome.h"

// What identifies the version of the server's file that a partial copy came
// from, kept in a small side file beside the copy. A copy is only ever
// continued when the server still names the same version; otherwise its bytes
// and the new ones would be joined into a file that never existed.
struct CopyValidators {
    QByteArray etag;          // as the server sent it, quotes and "W/" included; empty when none
    QByteArray lastModified;  // the Last-Modified text as sent; empty when none
    std::optional<qint64> total;
    QString manifestDateTime;  // the manifest's "datetime" for the file, as written there

    bool operator==(const CopyValidators&) const = default;
};

// "folder/.name.validators" for the copy "folder/name".
QString ValidatorsPathFor(const QString& copyPath);
// True for a name that a validators side file would have, so a listed file
// can never be mistaken for one.
bool IsValidatorsFileName(const QString& name);

// Nothing when there is no side file or it cannot be read.
std::optional<CopyValidators> ReadCopyValidators(const QString& copyPath);
// Written whole or not at all (temporary file, flush, rename); a failure
// carries the system's words.
Outcome WriteCopyValidators(const QString& copyPath, const CopyValidators& validators);
void RemoveCopyValidators(const QString& copyPath);

// Whether a copy of copySize bytes may be continued, given what was stored
// when its first byte was written and what the server says now: every
// validator the server gives must match, and at least one of ETag and
// Last-Modified must be given; when the server gives neither, a non-empty
// manifest datetime and the total size must both match. A copy longer than
// the total is never a prefix.
bool CopyMayResume(const std::optional<CopyValidators>& stored, const CopyValidators& now,
                   qint64 copySize);

// The validator to send in If-Range: a strong ETag, else Last-Modified, else
// nothing (a weak ETag may not be used there).
QByteArray IfRangeValue(const CopyValidators& validators);
