/*
 * Fetches a whole page over HTTP. The page limits become the client's bounds. Each get collects
 * the body in memory through a hook that stops the transfer before the size bound is passed. The
 * answer is the body for a 2xx status; otherwise it is an outcome with a code, a status where
 * there was one, and a reason.
 */
#include "PageFetch.h"

#include "HttpDownload.h"

namespace {

HttpBounds boundsOf(const PageFetchLimits& limits) {
    HttpBounds bounds;
    bounds.connectBoundMs = limits.connectTimeoutMs;
    // The wait for headers is bounded only by the whole-request time; the read time-out becomes
    // the bound on silence.
    bounds.headerBoundMs = limits.wholeRequestMs;
    bounds.silenceBoundMs = limits.readTimeoutMs;
    bounds.wholeRequestMs = limits.wholeRequestMs;
    bounds.caBundle = limits.caBundle;
    return bounds;
}

}  // namespace

HttpPageClient::HttpPageClient(PageFetchLimits limits)
    : FLimits(limits), FClient(boundsOf(limits)) {}

PageAnswer HttpPageClient::get(const QString& url) {
    QByteArray body;
    bool tooLarge = false;
    HttpHooks hooks;
    hooks.onBody = [&](const char* bytes, size_t count) {
        // With the 64 MiB bound, a body 10 bytes short of it plus a 20-byte chunk sets tooLarge,
        // and returning false stops the transfer.
        if (body.size() + qint64(count) > FLimits.maxBodyBytes) {
            tooLarge = true;
            return false;
        }
        body.append(bytes, qsizetype(count));
        return true;
    };
    const HttpRequest request{url.trimmed().toUtf8(),
                              false,
                              {"Accept: text/html, */*", "Content-Type: text/html"},
                              "Mozilla/3.0 (compatible; Indy Library)",
                              true};
    const HttpResult result = FClient.perform(request, hooks);
    // Checked first, so an oversize body is reported as such whatever end the client then reports.
    if (tooLarge)
        return DownloadOutcome(DownloadCode::BodyOverBound, std::nullopt,
                               QStringLiteral("The page is larger than any list of files"));
    switch (result.end) {
        case HttpEnd::Answered:
            break;
        case HttpEnd::Aborted:
            return DownloadOutcome(DownloadCode::Aborted, std::nullopt,
                                   QStringLiteral("The request was cancelled"));
        case HttpEnd::TimedOut:
            return DownloadOutcome(
                DownloadCode::TimedOut, std::nullopt,
                QStringLiteral("The server sent nothing within the read time-out"));
        default:
            return DownloadOutcome(DownloadOutcomeOf(result.end), std::nullopt, result.error);
    }
    // An answer with no status counts as 0, which falls outside 2xx.
    const int status = result.status.value_or(0);
    // Redirects are not followed: a 302 ends here as ServerError with "HTTP status 302".
    if (status < 200 || status > 299)
        return DownloadOutcome(
            DownloadCode::ServerError, status,
            QStringLiteral("The server answered with HTTP status %1").arg(status));
    return body;
}
