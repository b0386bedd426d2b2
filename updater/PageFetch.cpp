#include "PageFetch.h"

#include <curl/curl.h>

#include <chrono>
#include <mutex>

namespace {

using Clock = std::chrono::steady_clock;

struct Transfer {
    QByteArray body;
    qint64 maxBodyBytes = 0;
    bool tooLarge = false;
    const std::atomic<bool>* aborted = nullptr;
    int readTimeoutMs = 0;
    curl_off_t lastReceived = -1;
    Clock::time_point lastActivity = Clock::now();
    bool timedOut = false;
};

size_t collectBody(char* data, size_t size, size_t count, void* context) {
    auto* transfer = static_cast<Transfer*>(context);
    const size_t bytes = size * count;
    if (transfer->body.size() + qint64(bytes) > transfer->maxBodyBytes) {
        transfer->tooLarge = true;
        return 0;  // makes curl end the transfer with a write error
    }
    transfer->body.append(data, qsizetype(bytes));
    return bytes;
}

// Called by curl at least once a second, also while nothing arrives: the place
// where a close of the window and a silent server end the request.
int watchTransfer(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(context);
    if (transfer->aborted->load()) return 1;
    const Clock::time_point now = Clock::now();
    if (received != transfer->lastReceived) {
        transfer->lastReceived = received;
        transfer->lastActivity = now;
    } else if (now - transfer->lastActivity > std::chrono::milliseconds(transfer->readTimeoutMs)) {
        transfer->timedOut = true;
        return 1;
    }
    return 0;
}

void initialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpPageClient::HttpPageClient(PageFetchLimits limits) : FLimits(limits) {
    initialiseCurlOnce();
}

HttpPageClient::~HttpPageClient() {
    Disconnect();
}

void HttpPageClient::Disconnect() {
    if (FHandle) curl_easy_cleanup(static_cast<CURL*>(FHandle));
    FHandle = nullptr;
}

QByteArray HttpPageClient::Get(const QString& url) {
    if (FAborted) throw PageFetchError("The request was cancelled");
    const bool newHandle = !FHandle;
    if (!FHandle) FHandle = curl_easy_init();
    CURL* curl = static_cast<CURL*>(FHandle);
    if (!curl) throw PageFetchError("Unable to start an HTTP request");
    // No curl_easy_reset between requests: every option below is set again on
    // each one, and a reset after the cookie option leaks its list in libcurl.

    Transfer transfer;
    transfer.maxBodyBytes = FLimits.maxBodyBytes;
    transfer.aborted = &FAborted;
    transfer.readTimeoutMs = FLimits.readTimeoutMs;

    const QByteArray address = url.toUtf8();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Accept: text/html, */*");
    headers = curl_slist_append(headers, "Content-Type: text/html");
    struct HeaderList {
        curl_slist* list;
        ~HeaderList() { curl_slist_free_all(list); }
    } freeHeaders{headers};

    curl_easy_setopt(curl, CURLOPT_URL, address.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Mozilla/3.0 (compatible; Indy Library)");
    // Cookies allowed, kept in memory only, and kept from one request to the next.
    if (newHandle) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    // No proxy, also none from the environment: the tools read no environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(FLimits.connectTimeoutMs));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(FLimits.wholeRequestMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, watchTransfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode result = curl_easy_perform(curl);
    if (result != CURLE_OK) {
        if (transfer.tooLarge) throw PageFetchError("The page is larger than any list of files");
        if (transfer.timedOut)
            throw PageFetchError("The server sent nothing within the read time-out");
        if (FAborted) throw PageFetchError("The request was cancelled");
        throw PageFetchError(curl_easy_strerror(result));
    }
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        throw PageFetchError("The server answered with HTTP status " + std::to_string(status));
    return transfer.body;
}
