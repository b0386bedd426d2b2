#include "S3Upload.h"

#include <QFile>
#include <QList>
#include <array>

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
            return Failure(QStringLiteral("S3 服务收下第 %1 段时没有给出 ETag")
                               .arg(FPartEtags.size() + 1));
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

// Fills part with up to its size bytes of file; false when the file failed.
bool ReadPart(QFile& file, QByteArray& part, qint64 partBytes) {
    part.resize(qsizetype(partBytes));
    qint64 filled = 0;
    while (filled < partBytes) {
        const qint64 got = file.read(part.data() + filled, partBytes - filled);
        if (got < 0) return false;
        if (got == 0) break;
        filled += got;
    }
    part.resize(qsizetype(filled));
    return true;
}

Result<FileDigest> SendParts(MultipartUpload& upload, QFile& file, qint64 partBytes,
                             const std::function<void(qint64)>& sent) {
    // The part sent is hashed into the file's digest meanwhile; the next one
    // is read into the other buffer only once that hash is done (add waits).
    std::array<QByteArray, 2> parts;
    Sha256Behind digest;
    qint64 sentBefore = 0;
    for (std::size_t next = 0;; next ^= 1) {
        QByteArray& part = parts[next];
        if (!ReadPart(file, part, partBytes))
            return Failure(QStringLiteral("无法读取备份文件 %1：%2")
                               .arg(file.fileName(), file.errorString()));
        // An empty file still goes as one (empty) part; otherwise the end
        // of the file is no part at all.
        if (part.isEmpty() && sentBefore > 0) break;
        digest.add(part.constData(), std::size_t(part.size()));
        const Outcome partSent =
            upload.sendPart(part, [&](qint64 ofPart) { if (sent) sent(sentBefore + ofPart); });
        if (!partSent.ok()) return partSent;
        sentBefore += part.size();
        if (part.size() < partBytes) break;
    }
    return digest.finish();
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
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return Failure(
            QStringLiteral("无法打开备份文件 %1：%2").arg(localFile, file.errorString()));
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

Outcome DeleteS3Object(S3Connection& connection, const SecondCopyTarget& target, const QString& key) {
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
