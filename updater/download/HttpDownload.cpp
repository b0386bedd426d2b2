#include "HttpDownload.h"

#include <QFileInfo>
#include <algorithm>
#include <limits>

#include "HttpRequests.h"

namespace {

constexpr qint64 kBlockBytes = 4096;

Deadline boundFromNow(int milliseconds) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
}

}  // namespace

HttpDownloader::HttpDownloader(DownloadProgress* progress, DownloadLimits limits)
    : progress_(progress), limits_(limits) {}

HttpDownloader::~HttpDownloader() = default;

void HttpDownloader::abort() {
    abort_.fire();
}

bool HttpDownloader::HttpDownload(const QString& url, const QString& localPath) {
    const bool complete = fetchInto(url, localPath);
    // Whatever the outcome, the server's connection is not held open for the
    // rest of the run.
    FClientSocket.close();
    return complete;
}

bool HttpDownloader::fetchInto(const QString& url, const QString& localPath) {
    FRangeAnswered = false;
    if (abort_.fired()) return false;

    LocalCopy copy;
    if (!copy.open(localPath)) return false;
    ResumeOffset = copy.size();

    FClientSocket.close();
    FUrlPath = GetUrlPath(url);
    FUrlHost = GetUrlHost(url);
    const std::optional<HostAndPort> server = SplitHostAndPort(FUrlHost);
    if (!server || !FitsInRequestLine(FUrlHost) || !FitsInRequestLine(FUrlPath)) return false;

    // A HEAD answer cut short only leaves the total unknown; the ranged GET
    // follows on its own connection all the same.
    AnswerHeaders head(AnswerHeaders::Answer::Head);
    if (exchange(*server, HeadRequest(FUrlPath, FUrlHost), head) == HeaderBlock::Failed)
        return false;
    const std::optional<qint64> totalSize = head.contentLength();

    // A ranged GET answer cut short leaves the connection closed, so the
    // receive loop ends at once with false.
    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    if (exchange(*server, RangedGetRequest(FUrlPath, FUrlHost, ResumeOffset), answer) ==
        HeaderBlock::Failed)
        return false;
    FRangeAnswered = answer.rangeAnswered();

    const bool complete = receiveBody(copy, localPath, totalSize, answer);
    return copy.close() && complete;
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

bool HttpDownloader::receiveBody(LocalCopy& copy, const QString& localPath,
                                 const std::optional<qint64>& totalSize,
                                 const AnswerHeaders& answer) {
    const std::optional<ContentRange>& range = answer.contentRange();
    // Without a HEAD total, the total that the range answer names will do.
    std::optional<qint64> total = totalSize;
    if (!total && range) total = range->total;
    // The body carries bytes of the file only when the answer says they start
    // where the copy ends; an error page under a 416 names no bytes at all.
    const bool bodyContinuesCopy = range && range->first && *range->first == ResumeOffset;
    std::optional<qint64> announced = answer.contentLength();
    if (!announced && range && range->total && *range->total >= ResumeOffset)
        announced = *range->total - ResumeOffset;

    const QString status =
        QStringLiteral(u"正在更新") + QFileInfo(localPath).fileName() + QStringLiteral("...");
    char buffer[kBlockBytes];
    qint64 received = 0;
    qint64 sinceProgressMark = 0;
    Deadline deadline = boundFromNow(limits_.requestBoundMs);
    while (FClientSocket.isOpen()) {
        if (!FRangeAnswered) return false;
        if (total && copy.size() >= *total) return true;
        if (!bodyContinuesCopy || !announced) return false;
        // Every announced byte is in: done, unless the copy is still short of
        // a known total, which would install a truncated file.
        if (*announced <= received) return !total;

        // Never take a byte past the announced length or the known total:
        // such bytes are not the file's and are never written.
        qint64 wanted = std::min(kBlockBytes, *announced - received);
        if (total) wanted = std::min(wanted, *total - copy.size());
        const TcpConnection::Received block = FClientSocket.receive(
            buffer, wanted, MillisecondsUntil(deadline, std::numeric_limits<int>::max()));
        if (block.status == TcpConnection::Status::Closed) continue;
        if (block.status != TcpConnection::Status::Data) return false;

        if (!copy.append(buffer, block.count)) return false;
        received += block.count;
        // A server that sends a byte now and then makes no progress: the
        // bound starts again only after a whole block's worth has come.
        sinceProgressMark += block.count;
        if (sinceProgressMark >= kBlockBytes) {
            sinceProgressMark = 0;
            deadline = boundFromNow(limits_.requestBoundMs);
        }
        if (progress_ != nullptr) {
            if (received == block.count) progress_->showStatus(status);
            progress_->showProgress(*announced, received);
        }
    }
    return false;
}
