#include "S3Upload.h"

#include <QList>

#include "HashingFileReader.h"
#include "S3Addresses.h"
#include "S3Refusal.h"
#include "S3Xml.h"

namespace {

constexpr qint64 kMiB = qint64(1) << 20;

// A refusal the service answered with, or the failure that kept an answer away.
Outcome Refused(const SecondCopyTarget& target, const Result<S3Answer>& answer) {
    if (!answer.ok()) return answer.outcome();
    return Failure(S3RefusalReason(target, answer.value().status, answer.value().body));
}

// Some services refuse a completion with an error document and status 200.
bool CompletionRefused(const S3Answer& answer) {
    return !answer.succeeded() || !ParseS3Error(answer.body).code.isEmpty();
}

class MultipartUpload {
  public:
    MultipartUpload(S3Connection& connection, const SecondCopyTarget& target, const QString& key)
        : FConnection(connection), FTarget(target), FKey(key) {}

    Outcome create() {
        S3Request request;
        request.method = "POST";
        request.url = S3ObjectUrl(FTarget, FKey, "uploads=");
        const Result<S3Answer> answer = FConnection.perform(request);
        if (!answer.ok() || !answer.value().succeeded()) return Refused(FTarget, answer);
        FUploadId = ParseS3UploadId(answer.value().body);
        if (FUploadId.isEmpty())
            return Failure(QStringLiteral("S3 服务开始分段上传时没有给出上传编号"));
        return {};
    }

    Outcome sendPart(const QByteArray& bytes, const std::function<void(qint64)>& sentOfPart) {
        S3Request request;
        request.method = "PUT";
        request.url = S3ObjectUrl(FTarget, FKey,
                                  "partNumber=" + QByteArray::number(FPartEtags.size() + 1) +
                                      "&uploadId=" + S3Encoded(FUploadId, false));
        request.body = bytes;
        request.onProgress = [&](qint64 sent, qint64) { sentOfPart(sent); };
        const Result<S3Answer> answer = FConnection.perform(request);
        if (!answer.ok() || !answer.value().succeeded()) return Refused(FTarget, answer);
        if (answer.value().etag.isEmpty())
            return Failure(
                QStringLiteral("S3 服务收下第 %1 段时没有给出 ETag").arg(FPartEtags.size() + 1));
        FPartEtags.append(answer.value().etag);
        return {};
    }

    Outcome complete() {
        const QByteArray xml = S3CompletionXml(FPartEtags);
        S3Request request;
        request.method = "POST";
        request.url = uploadUrl();
        request.body = xml;
        FCompletionSent = true;
        const Result<S3Answer> answer = FConnection.perform(request);
        if (!answer.ok()) return answer.outcome();
        if (CompletionRefused(answer.value()))
            return Failure(S3RefusalReason(FTarget, answer.value().status, answer.value().body));
        FCompleted = true;
        return {};
    }

    // Undoes an upload that did not complete. A service without the abort
    // (it answers 405 or 501) keeps the parts until its own clean-up; that is
    // not the user's failure, so its answer is not looked at.
    void abandon() {
        if (FCompleted || FUploadId.isEmpty()) return;
        S3Request abort;
        abort.method = "DELETE";
        abort.url = uploadUrl();
        abort.cleanUp = true;
        (void)FConnection.perform(abort);
        // A completion cut off may still have been carried out, or half
        // written by a service that assembles the object in place.
        if (FCompletionSent) (void)DeleteS3Object(FConnection, FTarget, FKey);
    }

  private:
    QByteArray uploadUrl() const {
        return S3ObjectUrl(FTarget, FKey, "uploadId=" + S3Encoded(FUploadId, false));
    }

    S3Connection& FConnection;
    const SecondCopyTarget& FTarget;
    const QString& FKey;
    QString FUploadId;
    QList<QByteArray> FPartEtags;
    bool FCompletionSent = false;
    bool FCompleted = false;
};

// The next part of file: up to partBytes bytes, fewer only at its end.
Result<QByteArray> ReadPart(HashingFileReader& file, qint64 partBytes) {
    QByteArray part(qsizetype(partBytes), Qt::Uninitialized);
    qint64 filled = 0;
    while (filled < partBytes) {
        const std::size_t got =
            file.readInto(part.data() + filled, std::size_t(partBytes - filled));
        if (got == 0) break;
        filled += qint64(got);
    }
    if (!file.failure().ok()) return file.failure();
    part.resize(qsizetype(filled));
    return part;
}

// The file's parts one after another; the digest is of the bytes read for
// them, hashed by the reader as they were read.
Result<FileDigest> SendParts(MultipartUpload& upload, HashingFileReader& file, qint64 partBytes,
                             const std::function<void(qint64)>& sent) {
    qint64 sentBefore = 0;
    for (;;) {
        const Result<QByteArray> part = ReadPart(file, partBytes);
        if (!part.ok()) return part.outcome();
        const qint64 partSize = part.value().size();
        // An empty file still goes as one (empty) part; otherwise the end of
        // the file is no part at all.
        if (partSize == 0 && sentBefore > 0) break;
        const Outcome partSent = upload.sendPart(part.value(), [&](qint64 ofPart) {
            if (sent) sent(sentBefore + ofPart);
        });
        if (!partSent.ok()) return partSent;
        sentBefore += partSize;
        if (partSize < partBytes) break;
    }
    return file.finish();
}

}  // namespace

qint64 S3PartBytes(qint64 fileSize) {
    const qint64 evenShare = (fileSize + kS3MostParts - 1) / kS3MostParts;
    const qint64 wholeMiBs = (evenShare + kMiB - 1) / kMiB * kMiB;
    return std::max(kS3PartBytes, wholeMiBs);
}

Result<FileDigest> UploadS3Object(S3Connection& connection, const SecondCopyTarget& target,
                                  const QString& key, const QString& localFile,
                                  const std::function<void(qint64 sent)>& sent) {
    HashingFileReader file(localFile);
    if (!file.isOpen()) return file.failure();
    MultipartUpload upload(connection, target, key);
    Outcome created = upload.create();
    if (!created.ok()) return created;
    Result<FileDigest> digest = SendParts(upload, file, S3PartBytes(file.size()), sent);
    Outcome completed = digest.ok() ? upload.complete() : digest.outcome();
    if (!completed.ok()) {
        upload.abandon();
        return completed;
    }
    return digest;
}

Outcome DeleteS3Object(S3Connection& connection, const SecondCopyTarget& target,
                       const QString& key) {
    S3Request request;
    request.method = "DELETE";
    request.url = S3ObjectUrl(target, key);
    request.cleanUp = true;
    const Result<S3Answer> answer = connection.perform(request);
    if (!answer.ok()) return answer.outcome();
    const S3Answer& said = answer.value();
    const bool alreadyGone =
        said.status == 404 && ParseS3Error(said.body).code != QLatin1String("NoSuchBucket");
    if (said.succeeded() || alreadyGone) return {};
    return Failure(S3RefusalReason(target, said.status, said.body));
}
