#include "HttpDownload.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

#include "HttpRequests.h"

namespace {

QString fileNameOf(const QString& localPath) {
    return QFileInfo(localPath).fileName();
}

}  // namespace

HttpDownloader::HttpDownloader(DownloadProgress* progress, DownloadLimits limits)
    : FProgress(progress),
      FMostBytesOfAnUnsizedFile(limits.mostBytesOfAnUnsizedFile),
      FClient(std::move(limits)) {}

DownloadOutcome HttpDownloader::HttpDownload(const QString& url, const QString& localPath,
                                            const ListedFile& listed) {
    FStatusCode.reset();
    FDetail.clear();
    DownloadCode outcome = fetchInto(url, localPath, listed);
    // A range of another version came in: the copy is gone, and one more go
    // from byte 0 fetches the version the server has now.
    if (outcome == DownloadCode::ValidatorsChanged) outcome = fetchInto(url, localPath, listed);
    if (outcome != DownloadCode::Complete && FClient.aborted())
        outcome = DownloadCode::Aborted;
    return DownloadOutcome(outcome, FStatusCode, FDetail);
}

DownloadCode DownloadOutcomeOf(HttpEnd end) {
    switch (end) {
        case HttpEnd::Aborted:
            return DownloadCode::Aborted;
        case HttpEnd::ConnectFailed:
            return DownloadCode::ConnectFailed;
        case HttpEnd::NameNotFound:
            return DownloadCode::NameNotFound;
        case HttpEnd::NameLookupTimedOut:
            return DownloadCode::NameLookupTimedOut;
        case HttpEnd::CertificateExpired:
            return DownloadCode::CertificateExpired;
        case HttpEnd::CertificateWrongName:
            return DownloadCode::CertificateWrongName;
        case HttpEnd::CertificateUntrusted:
            return DownloadCode::CertificateUntrusted;
        case HttpEnd::NotTls:
            return DownloadCode::NotTls;
        case HttpEnd::TimedOut:
            return DownloadCode::TimedOut;
        case HttpEnd::TooSlow:
            return DownloadCode::TooSlow;
        case HttpEnd::CertificateRefused:
            return DownloadCode::CertificateRefused;
        case HttpEnd::HeaderTooLong:
            return DownloadCode::HeaderTooLong;
        case HttpEnd::MalformedAnswer:
            return DownloadCode::MalformedAnswer;
        case HttpEnd::BadAddress:
            return DownloadCode::BadAddress;
        case HttpEnd::RedirectRefused:
            return DownloadCode::RedirectRefused;
        case HttpEnd::RedirectLoop:
            return DownloadCode::RedirectLoop;
        case HttpEnd::TooManyRedirects:
            return DownloadCode::TooManyRedirects;
        case HttpEnd::Answered:
        case HttpEnd::CutShort:
        case HttpEnd::StoppedByCaller:
        case HttpEnd::ConnectionBroken:
            break;
    }
    return DownloadCode::ConnectionBroken;
}

std::optional<DownloadCode> HttpDownloader::headOf(const QByteArray& address,
                                                      AnswerHeaders& headers) {
    std::optional<DownloadCode> refused;
    HttpHooks hooks;
    hooks.onHeaderLine = [&](const QByteArray& line) {
        if (headers.take(line) != AnswerHeaders::LineOutcome::Malformed) return true;
        refused = DownloadCode::MalformedAnswer;
        return false;
    };
    HttpRequest request;
    request.url = address;
    request.head = true;
    request.headers = HeadRequestHeaders(FUrlHost);
    const HttpResult result = FClient.perform(request, hooks);
    if (refused) return refused;
    // Cut short, the answer only leaves the total and validators unknown.
    if (result.end == HttpEnd::Answered || result.end == HttpEnd::CutShort) return std::nullopt;
    return outcomeOf(result);
}

DownloadCode HttpDownloader::fetchInto(const QString& url, const QString& localPath,
                                          const ListedFile& listed) {
    FRangeAnswered = false;
    if (FClient.aborted()) return DownloadCode::Aborted;

    LocalCopy copy;
    if (const Outcome opened = copy.open(localPath); !opened.ok()) return unwritable(opened);
    ResumeOffset = copy.size();

    FUrlPath = GetUrlPath(url);
    FUrlHost = GetUrlHost(url);
    if (!SplitHostAndPort(FUrlHost) || !FitsInRequestLine(FUrlHost) || !FitsInRequestLine(FUrlPath))
        return DownloadCode::BadAddress;
    const QByteArray address =
        GetUrlScheme(url).toUtf8() + "://" + FUrlHost.toUtf8() + "/" + PercentEncodedPath(FUrlPath);

    AnswerHeaders head(AnswerHeaders::Answer::Head);
    if (const std::optional<DownloadCode> failure = headOf(address, head)) return *failure;
    // An error answer says nothing of the file: the copy is kept for a later run.
    if (head.statusCode() && *head.statusCode() != 200) {
        FStatusCode = head.statusCode();
        return DownloadCode::ServerError;
    }
    const CopyValidators now{head.etag(), head.lastModified(), head.contentLength(),
                             listed.dateTime};
    // Not the file the manifest lists: not a byte of it is taken.
    if (listed.size && now.total && *now.total != *listed.size)
        return DownloadCode::SizeDiffersFromList;
    if (now.total)
        if (const auto refused = refuseOverBound(copy, localPath, listed, *now.total))
            return *refused;

    if (ResumeOffset > 0 && !CopyMayResume(ReadCopyValidators(localPath), now, ResumeOffset))
        if (const Outcome discarded = discard(copy, localPath); !discarded.ok())
            return unwritable(discarded);
    // A copy of the whole current version needs no byte more, and no GET: a
    // server may answer a range from its very end with a bare 416.
    if (ResumeOffset > 0 && ResumeOffset == now.total)
        return closed(copy, DownloadCode::Complete);
    // The side file is in place before the first byte of a new copy, so no
    // byte ever lies in a copy without what names its version.
    if (ResumeOffset == 0)
        if (const Outcome written = WriteCopyValidators(localPath, now); !written.ok())
            return unwritable(written);

    AnswerHeaders answer(AnswerHeaders::Answer::RangedGet);
    std::optional<AnswerDecision> decision;
    std::optional<DownloadCode> stopped;  // why a hook ended the request
    bool bodyEnded = false;                  // every byte of the plan is in
    qint64 received = 0;
    const QString status =
        QStringLiteral(u"正在更新") + fileNameOf(localPath) + QStringLiteral("...");

    HttpHooks hooks;
    hooks.onHeaderLine = [&](const QByteArray& line) {
        switch (answer.take(line)) {
            case AnswerHeaders::LineOutcome::ReadOn:
                return true;
            case AnswerHeaders::LineOutcome::Malformed:
                stopped = DownloadCode::MalformedAnswer;
                return false;
            case AnswerHeaders::LineOutcome::BlockEnded:
                break;
        }
        FRangeAnswered = answer.rangeAnswered();
        decision = takeAnswer(copy, localPath, now, answer, listed);
        stopped = decision->outcome;
        return !stopped;
    };
    hooks.onBody = [&](const char* bytes, size_t count) {
        // Never a byte past the announced length or the file's end: such
        // bytes are not the file's and are never written.
        const qint64 room =
            std::min(decision->plan.length - received, decision->plan.total - copy.size());
        const qint64 taken = std::clamp<qint64>(room, 0, qint64(count));
        if (taken > 0) {
            if (const Outcome appended = copy.append(bytes, taken); !appended.ok()) {
                stopped = unwritable(appended);
                return false;
            }
            received += taken;
            if (FProgress != nullptr) {
                if (received == taken) FProgress->showStatus(status);
                FProgress->showProgress(decision->plan.length, received);
            }
        }
        // A body without a length ends only when the server closes; one that
        // has brought every byte is not waited on further.
        const bool full = received == decision->plan.length || copy.size() == decision->plan.total;
        bodyEnded = full;
        return taken == qint64(count) && !(full && !answer.contentLength());
    };
    const QByteArray ifRange = ResumeOffset > 0 ? IfRangeValue(now) : QByteArray();
    HttpRequest request;
    request.url = address;
    request.headers = RangedGetRequestHeaders(FUrlHost, ResumeOffset, ifRange);
    const HttpResult result = FClient.perform(request, hooks);

    DownloadCode outcome = DownloadCode::BodyCutShort;
    if (stopped) {
        outcome = *stopped;
    } else if (!decision) {
        // The server closed inside the header block: go on with what came.
        if (result.end == HttpEnd::Answered || result.end == HttpEnd::CutShort) {
            FRangeAnswered = answer.rangeAnswered();
            decision = takeAnswer(copy, localPath, now, answer, listed);
            outcome = decision->outcome.value_or(DownloadCode::BodyCutShort);
        } else {
            outcome = outcomeOf(result);
        }
    } else if (bodyEnded || result.end == HttpEnd::Answered || result.end == HttpEnd::CutShort) {
        // Every announced byte is in: done, unless the copy is still short
        // of the total, which would install a truncated file.
        outcome = copy.size() == decision->plan.total ? DownloadCode::Complete
                                                      : DownloadCode::BodyCutShort;
    } else {
        outcome = outcomeOf(result);
    }
    return closed(copy, outcome);
}

DownloadCode HttpDownloader::unwritable(const Outcome& why) {
    FDetail = why.reason();
    return DownloadCode::CopyUnwritable;
}

DownloadCode HttpDownloader::closed(LocalCopy& copy, DownloadCode outcome) {
    const Outcome closing = copy.close();
    return closing.ok() ? outcome : unwritable(closing);
}

HttpDownloader::AnswerDecision HttpDownloader::takeAnswer(LocalCopy& copy, const QString& localPath,
                                                          const CopyValidators& validators,
                                                          const AnswerHeaders& answer,
                                                          const ListedFile& listed) {
    const auto refuse = [](DownloadCode outcome) { return AnswerDecision{outcome, {}}; };
    const auto refuseUnless = [&](const Outcome& done) {
        return done.ok() ? std::optional<AnswerDecision>()
                         : std::optional<AnswerDecision>(refuse(unwritable(done)));
    };
    const std::optional<int> status = answer.statusCode();
    if (status == 200) {
        // The whole file from its first byte: the server has no ranges, or
        // If-Range told it the version changed. Without a length a body cut
        // short could not be told from a whole one.
        // The manifest's size and digest prove a body sent without a length
        // (chunked): it must bring exactly that many bytes, and the install
        // checks they are the listed ones.
        std::optional<qint64> length = answer.contentLength();
        if (!length && listed.size && listed.digestListed) length = listed.size;
        if (!length) return refuse(DownloadCode::NoLength);
        if (listed.size && *length != *listed.size)
            return refuse(DownloadCode::SizeDiffersFromList);
        if (const auto refused = refuseOverBound(copy, localPath, listed, *length))
            return refuse(*refused);
        const CopyValidators whole{answer.etag(), answer.lastModified(), length,
                                   validators.manifestDateTime};
        if (ResumeOffset > 0)
            if (auto failed = refuseUnless(discard(copy, localPath))) return *failed;
        if (whole != validators)
            if (auto failed = refuseUnless(WriteCopyValidators(localPath, whole))) return *failed;
        return {std::nullopt, {*length, *length}};
    }
    if (status != 206) {
        FStatusCode = status;
        return refuse(status ? DownloadCode::ServerError : DownloadCode::MalformedAnswer);
    }

    // The body carries bytes of the file only when the answer says they start
    // where the copy ends.
    const std::optional<ContentRange>& range = answer.contentRange();
    if (!range || !range->first || *range->first != ResumeOffset)
        return refuse(DownloadCode::RangeMismatch);
    if (listed.size && range->total && *range->total != *listed.size)
        return refuse(DownloadCode::SizeDiffersFromList);
    std::optional<qint64> total = range->total ? range->total : validators.total;
    // A server that ignores If-Range sends the range of whatever version it
    // has now; its validators say which one that is.
    const CopyValidators sent{answer.etag(), answer.lastModified(), total,
                              validators.manifestDateTime};
    if (sent != validators) {
        if (ResumeOffset > 0) {
            if (auto failed = refuseUnless(discard(copy, localPath))) return *failed;
            return refuse(DownloadCode::ValidatorsChanged);
        }
        if (auto failed = refuseUnless(WriteCopyValidators(localPath, sent))) return *failed;
    }
    // The manifest's size is the file's end when no answer names one.
    if (!total) total = listed.size;
    std::optional<qint64> length = answer.contentLength();
    if (!length && range->last) length = *range->last - *range->first + 1;
    // Without a total no range can show that the copy is whole.
    if (!length || !total) return refuse(DownloadCode::NoRangeTotal);
    if (const auto refused = refuseOverBound(copy, localPath, listed, *total))
        return refuse(*refused);
    return {std::nullopt, {*length, *total}};
}

std::optional<DownloadCode> HttpDownloader::refuseOverBound(LocalCopy& copy,
                                                               const QString& localPath,
                                                               const ListedFile& listed,
                                                               qint64 total) {
    if (listed.size || total <= FMostBytesOfAnUnsizedFile) return std::nullopt;
    // The side file first: a copy left without one is never continued.
    RemoveCopyValidators(localPath);
    (void)copy.close();
    QFile::remove(localPath);
    ResumeOffset = 0;
    return DownloadCode::BodyOverBound;
}

Outcome HttpDownloader::discard(LocalCopy& copy, const QString& localPath) {
    // The side file goes first: a copy left without one is never continued.
    RemoveCopyValidators(localPath);
    if (const Outcome truncated = copy.truncate(); !truncated.ok()) return truncated;
    ResumeOffset = 0;
    if (FProgress != nullptr)
        FProgress->showStatus(QStringLiteral(u"临时文件已作废，重新下载") + fileNameOf(localPath) +
                              QStringLiteral("..."));
    return {};
}
