/*
 * Places a second copy on an S3 target over one connection. UploadS3Object sends the file as a
 * multipart upload, ReadBack streams the object back into a SHA-256, and CheckReadBack compares
 * both digests with the expected hash. A copy that fails the check, or cannot be read back, is
 * deleted by key before the failure returns. Progress covers both passes, measured against twice
 * the local file's size. Listing and deletion of a single named copy wrap the lower-level calls,
 * adding a message that names the location.
 */
#include <QFileInfo>

#include "ReadBackCheck.h"
#include "S3Addresses.h"
#include "S3Connection.h"
#include "S3Listing.h"
#include "S3Refusal.h"
#include "S3Upload.h"
#include "StreamSha256.h"
#include "TargetStores.h"

// The second copy on an S3-compatible service: put as one multipart upload,
// then read back whole and compared; listed and deleted by key.

namespace {

// The copy as the service gives it back: its digest, or why it could not be read.
Result<FileDigest> ReadBack(S3Connection& connection, const SecondCopyTarget& target,
                            const QString& key, const std::function<void(qint64)>& received) {
    StreamSha256 digest;
    S3Request request;
    request.url = S3ObjectUrl(target, key);
    // Each piece of a 2xx body goes straight into the hash, so the copy is never held in memory; a
    // refusal's body is kept instead for S3RefusalReason.
    request.onBody = [&](const char* bytes, qsizetype size) {
        digest.add(bytes, std::size_t(size));
    };
    request.onProgress = [&](qint64, qint64 got) {
        if (received) received(got);
    };
    const Result<S3Answer> answer = connection.perform(request);
    if (!answer.ok()) return answer.outcome();
    if (!answer.value().succeeded())
        return Failure(S3RefusalReason(target, answer.value().status, answer.value().body));
    return digest.finish();
}

}  // namespace

Result<SecondCopyPlaced> S3Put(const SecondCopyTarget& target, const SecondCopyAccess& access,
                               const QString& localFile, const QString& name,
                               const QByteArray& expectedSha256, const SecondCopyProgress& progress,
                               const std::atomic_bool* cancel) {
    const QString key = S3Key(target, name);
    const QString location = SecondCopyLocation(target, name);
    const auto failed = [&](const QString& reason) {
        return Failure(QStringLiteral("第二份备份未能放到 %1：%2").arg(location, reason));
    };
    // Upload and read-back each move the file's bytes, so a 10 MiB file reports against 20 MiB.
    // The read-back's progress continues from the sent size.
    const qint64 total = 2 * QFileInfo(localFile).size();
    const auto report = [&](qint64 done) {
        if (progress) progress(done, total);
    };
    S3Connection connection(target, access, cancel);
    const Result<FileDigest> sent = UploadS3Object(connection, target, key, localFile, report);
    if (!sent.ok()) return failed(sent.reason());
    const qint64 size = sent.value().size;
    report(size);
    const Result<FileDigest> readBack =
        ReadBack(connection, target, key, [&](qint64 got) { report(size + got); });
    const Outcome proven =
        readBack.ok() ? CheckReadBack(readBack.value(), sent.value(), expectedSha256, location)
                      : failed(QStringLiteral("未能读回以核对：") + readBack.reason());
    // The digest reported is the read-back's; CheckReadBack has shown it equals what was sent.
    if (proven.ok()) return SecondCopyPlaced{location, size, readBack.value().sha256};
    // Only a proven copy stays under the name: one that read back different,
    // or could not be read back (a cancel, a lost connection), is removed.
    const Outcome deleted = DeleteS3Object(connection, target, key);
    // A successful delete still returns the check's failure, since no copy was placed.
    if (deleted.ok()) return proven;
    return Failure(proven.reason() + QStringLiteral("；而这份副本未能删除：") + deleted.reason());
}

Result<QList<SecondCopyItem>> S3List(const SecondCopyTarget& target,
                                     const SecondCopyAccess& access) {
    Result<QList<SecondCopyItem>> items = ListS3Objects(target, access);
    if (items.ok()) return items;
    return Failure(QStringLiteral("无法列出 s3://%1/%2 中的第二份备份：%3")
                       .arg(target.bucket, target.path, items.reason()));
}

Outcome S3Delete(const SecondCopyTarget& target, const SecondCopyAccess& access,
                 const QString& name) {
    // With no cancel flag, this delete is not cut short by a cancel of other work.
    S3Connection connection(target, access, nullptr);
    const Outcome deleted = DeleteS3Object(connection, target, S3Key(target, name));
    if (deleted.ok()) return deleted;
    return Failure(QStringLiteral("无法删除第二份备份 %1：%2")
                       .arg(SecondCopyLocation(target, name), deleted.reason()));
}
