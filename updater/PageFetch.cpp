#include "PageFetch.h"

#include "HttpDownload.h"

namespace {

HttpBounds boundsOf(const PageFetchLimits& limits) {
    HttpBounds bounds;
    bounds.connectBoundMs = limits.connectTimeoutMs;
    bounds.headerBoundMs = limits.wholeRequestMs;
    bounds.silenceBoundMs = limits.readTimeoutMs;
    bounds.wholeRequestMs = limits.wholeRequestMs;
    bounds.caBundle = limits.caBundle;
    return bounds;
}

}  // namespace

HttpPageClient::HttpPageClient(PageFetchLimits limits)
    : FLimits(limits), FClient(boundsOf(limits)) {}

QByteArray HttpPageClient::Get(const QString& url) {
    QByteArray body;
    bool tooLarge = false;
    HttpHooks hooks;
    hooks.onBody = [&](const char* bytes, size_t count) {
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
    if (tooLarge)
        throw PageFetchError("The page is larger than any list of files",
                             DownloadCode::BodyOverBound);
    switch (result.end) {
        case HttpEnd::Answered:
            break;
        case HttpEnd::Aborted:
            throw PageFetchError("The request was cancelled", DownloadCode::Aborted);
        case HttpEnd::TimedOut:
            throw PageFetchError("The server sent nothing within the read time-out",
                                 DownloadCode::TimedOut);
        default:
            throw PageFetchError(result.error.toStdString(), DownloadOutcomeOf(result.end));
    }
    const int status = result.status.value_or(0);
    if (status < 200 || status > 299)
        throw PageFetchError("The server answered with HTTP status " + std::to_string(status),
                             DownloadCode::ServerError, status);
    return body;
}
