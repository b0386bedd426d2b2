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
    : FProgress(progress), FLimits(limits) {}

HttpDownloader::~HttpDownloader() = default;

void HttpDownloader::abort() {
    FAbort.fire();
}

bool HttpDownloader::HttpDownload(const QString& url, const QString& localPath,
                                  const QString& manifestDateTime) {
    FLastStatusCode.reset();
    DownloadOutcome outcome = fetchInto(url, localPath, manifestDateTime);
    // A range of another version came in: the copy is gone, and one more go
    // from byte 0 fetches the version the server has now.
    if (outcome == DownloadOutcome::ValidatorsChanged) {
        FClientSocket.close();
        outcome = fetchInto(url, localPath, manifestDateTime);
    }
    // Whatever the outcome, the server's connection is not held open for the
    // rest of the run.
    FClientSocket.close();
    // A connection shut by abort() fails in whatever step it was in.
    if (outcome != DownloadOutcome::Complete && FAbort.fired()) outcome = DownloadOutcome::Aborted;
    FLastOutcome = outcome;
    return outcome == DownloadOutcome::Complete;
}

DownloadOutcome HttpDownloader::fetchInto(const QString& url, const QString& localPath,
                                          const QString& manifestDateTime) {
    FRangeAnswered = false;
    if (FAbort.fired()) return DownloadOutcome::Aborted;

    LocalCopy copy;
    if (!copy.open(localPath)) return DownloadOutcome::CopyUnwritable;
    ResumeOffset = copy.size();

    FClientSocket.close();
    FUrlPath = GetUrlPath(url);
    FUrlHost = GetUrlHost(url);
    const std::optional<HostAndPort> server = SplitHostAndPort(FUrlHost);
    if (!server || !FitsInRequestLine(FUrlHost) || !FitsInRequestLine(FUrlPath))
        return DownloadOutcome::BadAddress;

    // A HEAD answer cut short only leaves the total and validators unknown;
    // the ranged GET follows on its own connection all the same.
    AnswerHeaders head(AnswerHeaders::Answer::Head);
    if (const HeaderFailure failure = exchange(*server, HeadRequest(FUrlPath, FUrlHost), head))
        return *failure;
    // An error answer says nothing of the file: the copy is kept for a later run.
    if (head.statusCode() && *head.statusCode() != 200) {
        FLastStatusCode = head.statusCode();
        return DownloadOutcome::ServerError;
    }
    const CopyValidators now{head.etag(), head.lastModified(), head.contentLength(),
                             manifestDateTime};

    if (ResumeOffset > 0 && !CopyMayResume(ReadCopyValidators(localPath), now, ResumeOffset) &&
        !discard(copy, localPath))
        return DownloadOutcome::CopyUnwritable;
    // A copy of the whole current version needs no byte more, and no GET: a
    // server may answer a range from its very end with a bare 416.
    if (ResumeOffset > 0 && ResumeOffset == now.total)
        return copy.close() ? DownloadOutcome::Complete : DownloadOutcome::CopyUnwritable;
    // The side file is in place before the first byte of a new copy, so no
    // byte ever lies in a copy without what names its version.
    if (ResumeOffset == 0 && !WriteCopyValidators(localPath, now))
        return DownloadOutcome::CopyUnwritable;

    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    const QByteArray ifRange = ResumeOffset > 0 ? IfRangeValue(now) : QByteArray();
    if (const HeaderFailure failure =
            exchange(*server, RangedGetRequest(FUrlPath, FUrlHost, ResumeOffset, ifRange), answer))
        return *failure;
    FRangeAnswered = answer.rangeAnswered();

    const DownloadOutcome outcome = takeAnswer(copy, localPath, now, answer);
    return copy.close() ? outcome : DownloadOutcome::CopyUnwritable;
}

DownloadOutcome HttpDownloader::takeAnswer(LocalCopy& copy, const QString& localPath,
                                           CopyValidators validators, const AnswerHeaders& answer) {
    const std::optional<int> status = answer.statusCode();
    if (status == 200) {
        // The whole file from its first byte: the server has no ranges, or
        // If-Range told it the version changed. Without a length a body cut
        // short could not be told from a whole one.
        const std::optional<qint64> length = answer.contentLength();
        if (!length) return DownloadOutcome::NoLength;
        const CopyValidators whole{answer.etag(), answer.lastModified(), length,
                                   validators.manifestDateTime};
        if (ResumeOffset > 0 && !discard(copy, localPath)) return DownloadOutcome::CopyUnwritable;
        if (whole != validators && !WriteCopyValidators(localPath, whole))
            return DownloadOutcome::CopyUnwritable;
        return receiveBody(copy, localPath, *length, length);
    }
    if (status != 206) {
        FLastStatusCode = status;
        return status ? DownloadOutcome::ServerError : DownloadOutcome::MalformedAnswer;
    }

    // The body carries bytes of the file only when the answer says they start
    // where the copy ends.
    const std::optional<ContentRange>& range = answer.contentRange();
    if (!range || !range->first || *range->first != ResumeOffset)
        return DownloadOutcome::RangeMismatch;
    const std::optional<qint64> total = range->total ? range->total : validators.total;
    // A server that ignores If-Range sends the range of whatever version it
    // has now; its validators say which one that is.
    const CopyValidators sent{answer.etag(), answer.lastModified(), total,
                              validators.manifestDateTime};
    if (sent != validators) {
        if (ResumeOffset > 0)
            return discard(copy, localPath) ? DownloadOutcome::ValidatorsChanged
                                            : DownloadOutcome::CopyUnwritable;
        if (!WriteCopyValidators(localPath, sent)) return DownloadOutcome::CopyUnwritable;
    }
    // Without a total no range can show that the copy is whole.
    std::optional<qint64> length = answer.contentLength();
    if (!length && range->last) length = *range->last - *range->first + 1;
    if (!length || !total) return DownloadOutcome::NoRangeTotal;
    return receiveBody(copy, localPath, *length, total);
}

bool HttpDownloader::discard(LocalCopy& copy, const QString& localPath) {
    // The side file goes first: a copy left without one is never continued.
    RemoveCopyValidators(localPath);
    if (!copy.truncate()) return false;
    ResumeOffset = 0;
    if (FProgress != nullptr)
        FProgress->showStatus(QStringLiteral(u"临时文件已作废，重新下载") + fileNameOf(localPath) +
                              QStringLiteral("..."));
    return true;
}

DownloadOutcome HttpDownloader::connectionFailure(Deadline deadline,
                                                  DownloadOutcome otherwise) const {
    if (FAbort.fired()) return DownloadOutcome::Aborted;
    if (MillisecondsUntil(deadline, 1) == 0) return DownloadOutcome::TimedOut;
    return otherwise;
}

HttpDownloader::HeaderFailure HttpDownloader::exchange(const HostAndPort& server,
                                                       const QByteArray& request,
                                                       AnswerHeaders& headers) {
    const Deadline deadline = boundFromNow(FLimits.requestBoundMs);
    if (!FClientSocket.open(server, deadline))
        return connectionFailure(deadline, DownloadOutcome::ConnectFailed);
    if (!FClientSocket.sendAll(request, deadline))
        return connectionFailure(deadline, DownloadOutcome::ConnectionBroken);
    return readHeaderBlock(headers, deadline);
}

HttpDownloader::HeaderFailure HttpDownloader::readHeaderBlock(AnswerHeaders& headers,
                                                              Deadline deadline) {
    while (FClientSocket.isOpen()) {
        // A line that does not come in time is no line: read on, but never
        // past the bound of the whole request.
        if (MillisecondsUntil(deadline, 1) == 0) return DownloadOutcome::TimedOut;
        const LineRead line = RecvLine(FClientSocket, FLimits.lineTimeoutMs, "\r\n",
                                       FLimits.maxHeaderLineBytes, deadline);
        switch (line.status) {
            case LineRead::Status::Line:
                switch (headers.take(line.text)) {
                    case AnswerHeaders::LineOutcome::BlockEnded:
                        return std::nullopt;
                    case AnswerHeaders::LineOutcome::Malformed:
                        return DownloadOutcome::MalformedAnswer;
                    case AnswerHeaders::LineOutcome::ReadOn:
                        break;
                }
                break;
            case LineRead::Status::TimedOut:
                break;
            case LineRead::Status::Closed:
                return std::nullopt;
            case LineRead::Status::TooLong:
                return DownloadOutcome::HeaderTooLong;
            case LineRead::Status::Aborted:
                return DownloadOutcome::Aborted;
            case LineRead::Status::Failed:
                return DownloadOutcome::ConnectionBroken;
        }
    }
    // Cut short: the caller goes on with what came.
    return std::nullopt;
}

DownloadOutcome HttpDownloader::receiveBody(LocalCopy& copy, const QString& localPath,
                                            qint64 length, const std::optional<qint64>& total) {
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
            FClientSocket.receive(buffer.data(), wanted, FLimits.bodySilenceMs);
        switch (block.status) {
            case TcpConnection::Status::Data:
                break;
            case TcpConnection::Status::TimedOut:
                return DownloadOutcome::TimedOut;
            case TcpConnection::Status::Closed:
                return DownloadOutcome::BodyCutShort;
            case TcpConnection::Status::Aborted:
                return DownloadOutcome::Aborted;
            case TcpConnection::Status::Failed:
                return DownloadOutcome::ConnectionBroken;
        }
        if (!copy.append(buffer.data(), block.count)) return DownloadOutcome::CopyUnwritable;
        received += block.count;
        if (FProgress != nullptr) {
            if (received == block.count) FProgress->showStatus(status);
            FProgress->showProgress(length, received);
        }
    }
    // Every announced byte is in: done, unless the copy is still short of a
    // known total, which would install a truncated file.
    return !total || copy.size() == *total ? DownloadOutcome::Complete
                                           : DownloadOutcome::BodyCutShort;
}
