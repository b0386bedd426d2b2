#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>

#include "Outcome.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

// Putting a backup on its second target, proving it there, and the listing
// and deletion the retention needs. Every call is bounded by the access's
// waits and says each failure in Chinese with its cause (the host key, the
// credentials, the name look-up, a full disk, ...).

// A second copy as the target holds it, proven.
struct SecondCopyPlaced {
    // Where it is, as people read it: a path, "sftp://user@host:port/path/NAME"
    // or "s3://bucket/prefix/NAME".
    QString location;
    qint64 size = 0;
    // SHA-256 (32 raw bytes) of the copy read back from the target.
    QByteArray sha256;
};

// done of total bytes: the bytes sent, then the bytes read back (total is
// twice the file's size).
using SecondCopyProgress = std::function<void(qint64 done, qint64 total)>;

struct SecondCopyItem {
    QString name;
    qint64 size = -1;
};

// Copies localFile to the target under name. The bytes go under a temporary
// name (".NAME.uploading") or into an unfinished multipart upload, and become
// visible under name only when whole (renamed, or the upload completed); then
// the copy is read back from the target and its SHA-256 compared with that of
// the bytes sent and with expectedSha256 when that is not empty. A failure
// leaves nothing partial under name and removes its temporary where it can; a
// copy that read back different is deleted. cancel, when set, stops the work
// as a failure.
Result<SecondCopyPlaced> PutSecondCopy(const SecondCopyTarget& target,
                                       const SecondCopyAccess& access, const QString& localFile,
                                       const QString& name, const QByteArray& expectedSha256,
                                       const SecondCopyProgress& progress = {},
                                       const std::atomic_bool* cancel = nullptr);

// The files directly in the target's folder or prefix, temporaries included.
Result<QList<SecondCopyItem>> ListSecondCopies(const SecondCopyTarget& target,
                                               const SecondCopyAccess& access);

// Deletes one file of the target's folder or prefix; one already gone is done.
Outcome DeleteSecondCopy(const SecondCopyTarget& target, const SecondCopyAccess& access,
                         const QString& name);

// The location PutSecondCopy gives for name on the target.
QString SecondCopyLocation(const SecondCopyTarget& target, const QString& name);
