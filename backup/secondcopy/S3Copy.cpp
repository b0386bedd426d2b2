#include <QFileInfo>
#include <QStringList>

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

QString Location(const SecondCopyTarget& target, const QString& name) {
    return QStringLiteral("s3://%1/%2").arg(target.bucket, S3Key(target, name));
}

// The copy as the service gives it back: its digest, or why it could not be read.
Result<FileDigest> ReadBack(S3Connection& connection, const SecondCopyTarget& target,
                            const QString& key, const std::function<void(qint64)>& received) {
    StreamSha256 digest;
    S3Request request;
    request.url = S3ObjectUrl(target, key);
    request.onBody = [&](const char* bytes, qsizetype size) { digest.add(bytes, size); };
    request.onProgress = [&](qint64, qint64 got) { if (received) received(got); };
    const Result<S3Answer> answer = connection.perform(request);
    if (!answer.ok()) return answer.outcome();
    if (!answer.value().succeeded())
        return Failure(QStringLiteral("读回时 %1")
                           .arg(S3RefusalReason(target, answer.value().status,
                                                answer.value().body)));
    return digest.finish();
}

// Why the copy read back is not the backup, or empty when it is.
QString Difference(const FileDigest& sent, const FileDigest& readBack,
                   const QByteArray& expectedSha256) {
    QStringList differences;
    if (readBack.size != sent.size)
        differences << QStringLiteral("读回 %1 字节，发送了 %2 字节").arg(readBack.size).arg(sent.size);
    else if (readBack.sha256 != sent.sha256)
        differences << QStringLiteral("读回的 SHA-256 为 %1，发送的为 %2")
                           .arg(QString::fromLatin1(readBack.sha256.toHex()),
                                QString::fromLatin1(sent.sha256.toHex()));
    if (!expectedSha256.isEmpty() && readBack.sha256 != expectedSha256)
        differences << QStringLiteral("读回的 SHA-256 为 %1，原备份经证明的为 %2")
                           .arg(QString::fromLatin1(readBack.sha256.toHex()),
                                QString::fromLatin1(expectedSha256.toHex()));
    return differences.join(QStringLiteral("；"));
}

}  // namespace

Result<SecondCopyPlaced> S3Put(const SecondCopyTarget& target, const SecondCopyAccess& access,
                               const QString& localFile, const QString& name,
                               const QByteArray& expectedSha256, const SecondCopyProgress& progress,
                               const std::atomic_bool* cancel) {
    const QString key = S3Key(target, name);
    const QString location = Location(target, name);
    const auto failed = [&](const QString& reason) {
        return Failure(QStringLiteral("第二份备份未能放到 %1：%2").arg(location, reason));
    };
    const qint64 total = 2 * QFileInfo(localFile).size();
    const auto report = [&](qint64 done) { if (progress) progress(done, total); };
    S3Connection connection(target, access, cancel);
    const Result<FileDigest> sent = UploadS3Object(connection, target, key, localFile, report);
    if (!sent.ok()) return failed(sent.reason());
    const qint64 size = sent.value().size;
    report(size);
    const Result<FileDigest> readBack =
        ReadBack(connection, target, key, [&](qint64 got) { report(size + got); });
    QString reason;
    if (!readBack.ok()) {
        reason = failed(readBack.reason()).reason();
    } else if (const QString difference = Difference(sent.value(), readBack.value(), expectedSha256);
               !difference.isEmpty()) {
        reason = QStringLiteral("第二份备份读回与原备份不一致（%1）：%2").arg(location, difference);
    } else {
        return SecondCopyPlaced{location, size, readBack.value().sha256};
    }
    // Only a proven copy stays under the name: one that read back different,
    // or could not be read back (a cancel, a lost connection), is removed.
    const Outcome deleted = DeleteS3Object(connection, target, key);
    return Failure(reason + (deleted.ok() ? QStringLiteral("；已删除这份副本")
                                          : QStringLiteral("；这份副本也未能删除：") + deleted.reason()));
}

Result<QList<SecondCopyItem>> S3List(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    Result<QList<SecondCopyItem>> items = ListS3Objects(target, access);
    if (items.ok()) return items;
    return Failure(QStringLiteral("无法列出 s3://%1/%2 中的第二份备份：%3")
                       .arg(target.bucket, target.path, items.reason()));
}

Outcome S3Delete(const SecondCopyTarget& target, const SecondCopyAccess& access, const QString& name) {
    S3Connection connection(target, access, nullptr);
    const Outcome deleted = DeleteS3Object(connection, target, S3Key(target, name));
    if (deleted.ok()) return deleted;
    return Failure(QStringLiteral("无法删除第二份备份 %1：%2").arg(Location(target, name), deleted.reason()));
}
