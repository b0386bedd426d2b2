#pragma once

#include <QString>
#include <functional>

#include "FileSha256.h"
#include "Outcome.h"
#include "S3Connection.h"

// The smallest part S3 takes but for the last one is 5 MiB; 8 MiB keeps a
// part's request short on a slow link while a large file stays within the
// service's 10,000 parts up to 78 GiB.
constexpr qint64 kS3PartBytes = qint64(8) << 20;
constexpr qint64 kS3MostParts = 10000;

// The size of every part but the last for a file of fileSize bytes: 8 MiB, or
// the whole MiBs that keep the file within the service's most parts.
qint64 S3PartBytes(qint64 fileSize);

// Sends localFile to key as one multipart upload: created, the parts sent
// one after another, then completed, so the object appears under key only
// whole. Each part is hashed as it is read, which gives the digest of the
// bytes sent (or why the file could not be read, in Chinese). On a failure or a cancel the upload
// is aborted (a service that cannot abort is left to expire it) and what a failed completion may
// have written under key is deleted. sent: the bytes sent so far.
Result<FileDigest> UploadS3Object(S3Connection& connection, const SecondCopyTarget& target,
                                  const QString& key, const QString& localFile,
                                  const std::function<void(qint64 sent)>& sent);

// Deletes the object under key; one already gone is done, unless the bucket
// itself is what is missing. Sent also after a cancel: it removes what the
// cancelled work left.
Outcome DeleteS3Object(S3Connection& connection, const SecondCopyTarget& target,
                       const QString& key);
