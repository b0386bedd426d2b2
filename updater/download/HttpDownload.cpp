#include "HttpDownload.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>
#include <vector>

#include "HttpRequests.h"

namespace {

// Large enough that a fast local link costs few system calls per MiB, small
// enough that progress still moves often on a slow one.
constexpr qint64 kBlockBytes = 64 * 1024;

Deadline boundFromNow(int milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

QString fileNameOf(const QString& localPath) {
    return QFileInfo(localPath).fileName();
}

}  // namespace

HttpDownloader::HttpDownloader(DownloadProgress* progress, DownloadLimits limits)
    : progress_(progress), limits_(limits) {}

HttpDownloader::~HttpDownloader() = default;

void HttpDownloader::abort() {
    abort_.fire();
}

bool HttpDownloader::HttpDownload(const QString& url, const QString& localPath,
                                  const QString& manifestDateTime) {
    Outcome outcome = fetchInto(url, localPath, manifestDateTime);
    // A range of another version came in: the copy is gone, and one more go
    // from byte 0 fetches the version the server has now.
    if (outcome == Outcome::StartAgain) {
        FClientSocket.close();
        outcome = fetchInto(url, localPath, manifestDateTime);
    }
    // Whatever the outcome, the server's connection is not held open for the
    // rest of the run.
    FClientSocket.close();
    return outcome == Outcome::Complete;
}

HttpDownloader::Outcome HttpDownloader::fetchInto(const QString& url, const QString& localPath,
                                                  const QString& manifestDateTime) {
    FRangeAnswered = false;
    if (abort_.fired()) return Outcome::Failed;

    LocalCopy copy;
    if (!copy.open(localPath)) return Outcome::Failed;
    ResumeOffset = copy.size();

    FClientSocket.close();
    FUrlPath = GetUrlPath(url);
    FUrlHost = GetUrlHost(url);
    const std::optional<HostAndPort> server = SplitHostAndPort(FUrlHost);
    if (!server || !FitsInRequestLine(FUrlHost) || !FitsInRequestLine(FUrlPath))
        return Outcome::Failed;

    // A HEAD answer cut short only leaves the total and validators unknown;
    // the ranged GET follows on its own connection all the same.
    AnswerHeaders head(AnswerHeaders::Answer::Head);
    if (exchange(*server, HeadRequest(FUrlPath, FUrlHost), head) == HeaderBlock::Failed)
        return Outcome::Failed;
    // An error answer says nothing of the file: the copy is kept for a later run.
    if (head.statusCode() && *head.statusCode() != 200) return Outcome::Failed;
    const CopyValidators now{head.etag(), head.lastModified(), head.contentLength(),
                             manifestDateTime};

    if (ResumeOffset > 0 && !CopyMayResume(ReadCopyValidators(localPath), now, ResumeOffset) &&
        !discard(copy, localPath))
        return Outcome::Failed;
    // A copy of the whole current version needs no byte more, and no GET: a
    // server may answer a range from its very end with a bare 416.
    if (ResumeOffset > 0 && ResumeOffset == now.total)
        return copy.close() ? Outcome::Complete : Outcome::Failed;
    // The side file is in place before the first byte of a new copy, so no
    // byte ever lies in a copy without what names its version.
    if (ResumeOffset == 0 && !WriteCopyValidators(localPath, now)) return Outcome::Failed;

    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    const QByteArray ifRange = ResumeOffset > 0 ? IfRangeValue(now) : QByteArray();
    if (exchange(*server, RangedGetRequest(FUrlPath, FUrlHost, ResumeOffset, ifRange), answer) ==
        HeaderBlock::Failed)
        return Outcome::Failed;
    FRangeAnswered = answer.rangeAnswered();

    const Outcome outcome = takeAnswer(copy, localPath, now, answer);
    return copy.close() ? outcome : Outcome::Failed;
}

HttpDownloader::Outcome HttpDownloader::takeAnswer(LocalCopy& copy, const QString& localPath,
                                                   CopyValidators validators,
                                                   const AnswerHeaders& answer) {
    const std::optional<int> status = answer.statusCode();
    if (status == 200) {
        // The whole file from its first byte: the server has no ranges, or
        // If-Range told it the version changed. Without a length a body cut
        // short could not be told from a whole one.
        const std::optional<qint64> length = answer.contentLength();
        if (!length) return Outcome::Failed;
        const CopyValidators whole{answer.etag(), answer.lastModified(), length,
                                   validators.manifestDateTime};
        if (ResumeOffset > 0 && !discard(copy, localPath)) return Outcome::Failed;
        if (whole != validators && !WriteCopyValidators(localPath, whole)) return Outcome::Failed;
        return receiveBody(copy, localPath, *length, length) ? Outcome::Complete : Outcome::Failed;
    }
    if (status != 206) return Outcome::Failed;

    // The body carries bytes of the file only when the answer says they start
    // where the copy ends.
    const std::optional<ContentRange>& range = answer.contentRange();
    if (!range || !range->first || *range->first != ResumeOffset) return Outcome::Failed;
    const std::optional<qint64> total = range->total ? range->total : validators.total;
    // A server that ignores If-Range sends the range of whatever version it
    // has now; its validators say which one that is.
    const CopyValidators sent{answer.etag(), answer.lastModified(), total,
                              validators.manifestDateTime};
    if (sent != validators) {
        if (ResumeOffset > 0)
            return discard(copy, localPath) ? Outcome::StartAgain : Outcome::Failed;
        if (!WriteCopyValidators(localPath, sent)) return Outcome::Failed;
    }
    // Without a total no range can show that the copy is whole.
    std::optional<qint64> length = answer.contentLength();
    if (!length && range->last) length = *range->last - *range->first + 1;
    if (!length || !total) return Outcome::Failed;
    return receiveBody(copy, localPath, *length, total) ? Outcome::Complete : Outcome::Failed;
}

bool HttpDownloader::discard(LocalCopy& copy, const QString& localPath) {
    // The side file goes first: a copy left without one is never continued.
    RemoveCopyValidators(localPath);
    if (!copy.truncate()) return false;
    ResumeOffset = 0;
    if (progress_ != nullptr)
        progress_->showStatus(QStringLiteral(u"临时文件已作废，重新下载") + fileNameOf(localPath) +
                              QStringLiteral("..."));
    return true;
}

HttpDownloader::HeaderBlock HttpDownloader::exchange(const HostAndPort& server,
                                                     const QByteArray& request,
                                                     AnswerHeaders& headers) {
    const Deadline deadline = boundFromNow(limits_.requestBoundMs);
    if (!FClientSocket.open(server, deadline)) return HeaderBlock::Failed;
    if (!FClientSocket.sendAll(request, deadline)) return HeaderBlock::Failed;
    return readHeaderBlock(headers, deadline);
}

HttpDownloader::HeaderBlock HttpDownloader::readHeaderBlock(AnswerHeaders& headers,
                                                            Deadline deadline) {
    while (FClientSocket.isOpen()) {
        // A line that does not come in time is no line: read on, but never
        // past the bound of the whole request.
        if (MillisecondsUntil(deadline, 1) == 0) return HeaderBlock::Failed;
        const LineRead line = RecvLine(FClientSocket, limits_.lineTimeoutMs, "\r\n",
                                       limits_.maxHeaderLineBytes, deadline);
        switch (line.status) {
            case LineRead::Status::Line:
                switch (headers.take(line.text)) {
                    case AnswerHeaders::LineOutcome::BlockEnded:
                        return HeaderBlock::Ended;
                    case AnswerHeaders::LineOutcome::Malformed:
                        return HeaderBlock::Failed;
                    case AnswerHeaders::LineOutcome::ReadOn:
                        break;
                }
                break;
            case LineRead::Status::TimedOut:
                break;
            case LineRead::Status::Closed:
                return HeaderBlock::CutShort;
            case LineRead::Status::TooLong:
            case LineRead::Status::Aborted:
            case LineRead::Status::Failed:
                return HeaderBlock::Failed;
        }
    }
    return HeaderBlock::CutShort;
}

bool HttpDownloader::receiveBody(LocalCopy& copy, const QString& localPath, qint64 length,
                                 const std::optional<qint64>& total) {
    const QString status =
        QStringLiteral(u"正在更新") + fileNameOf(localPath) + QStringLiteral("...");
    std::vector<char> buffer(kBlockBytes);
    qint64 received = 0;
    while (received < length) {
        // Never take a byte past the announced length or the known total:
        // such bytes are not the file's and are never written.
        qint64 wanted = std::min(kBlockBytes, length - received);
        if (total) wanted = std::min(wanted, *total - copy.size());
        if (wanted <= 0) break;
        const TcpConnection::Received block =
            FClientSocket.receive(buffer.data(), wanted, limits_.bodySilenceMs);
        if (block.status != TcpConnection::Status::Data) return false;
        if (!copy.append(buffer.data(), block.count)) return false;
        received += block.count;
        if (progress_ != nullptr) {
            if (received == block.count) progress_->showStatus(status);
            progress_->showProgress(length, received);
        }
    }
    // Every announced byte is in: done, unless the copy is still short of a
    // known total, which would install a truncated file.
    return !total || copy.size() == *total;
}
