#include "HttpClient.h"

#include <curl/curl.h>

#include <chrono>

#include "AnswerHeaders.h"
#include "CertificateStore.h"
#include "CurlFailureKind.h"
#include "RedirectRule.h"
#include "SilenceWatch.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMostRedirects = 5;
// Large enough that a fast local link costs few calls per MiB, small enough
// that progress still moves often on a slow one.
constexpr long kBufferBytes = 64 * 1024;

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool beginsWithName(const QByteArray& line, QByteArrayView name) {
    return line.size() >= name.size() &&
           QByteArrayView(line).first(name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
};

}  // namespace

namespace {

// What one hop of a request has seen so far; the callbacks' shared state.
struct Hop {
    const HttpHooks* hooks = nullptr;
    const HttpBounds* bounds = nullptr;
    const std::atomic<bool>* aborted = nullptr;
    Clock::time_point start = Clock::now();
    SilenceWatch silence;

    Hop(const HttpHooks* hooks, const HttpBounds* bounds, const std::atomic<bool>* aborted)
        : hooks(hooks),
          bounds(bounds),
          aborted(aborted),
          silence(std::chrono::milliseconds(bounds->silenceBoundMs), SilenceWatch::Start::Now) {}

    bool atBlockStart = true;
    std::optional<int> blockStatus;
    // The lines of a block that may be a redirect, held back until its end
    // shows whether a Location came.
    QList<QByteArray> heldLines;
    bool blockHasLocation = false;

    bool redirect = false;        // the answer was a redirect to follow
    bool finalBlockSeen = false;  // the final answer's status line came
    bool finalBlockDone = false;  // ... and its empty line
    std::optional<int> finalStatus;

    bool headerTooLong = false;
    bool stoppedByCaller = false;
    bool timedOut = false;

    bool passLine(const QByteArray& line) {
        if (!hooks->onHeaderLine || hooks->onHeaderLine(line)) return true;
        stoppedByCaller = true;
        return false;
    }

    // One header line as curl read it; false stops the request.
    bool takeLine(const QByteArray& line) {
        if (aborted->load()) return false;
        silence.byteMoved();
        if (line.size() > bounds->maxHeaderLineBytes) {
            headerTooLong = true;
            return false;
        }
        if (atBlockStart) {
            atBlockStart = false;
            blockStatus = ParseStatusCode(line);
            heldLines.clear();
            blockHasLocation = false;
            redirect = false;
        }
        const bool blockEnds = line == "\r\n";
        if (blockEnds) atBlockStart = true;
        // An interim answer says nothing the caller needs.
        if (blockStatus && *blockStatus >= 100 && *blockStatus < 200) return true;
        if (blockStatus && isRedirectStatus(*blockStatus) && !finalBlockSeen) {
            if (beginsWithName(line, "Location:")) blockHasLocation = true;
            heldLines.append(line);
            if (!blockEnds) return true;
            if (blockHasLocation) {
                redirect = true;
                return true;
            }
            // No address to go to: this is the answer after all.
            finalBlockSeen = true;
            finalStatus = blockStatus;
            finalBlockDone = true;
            for (const QByteArray& held : heldLines)
                if (!passLine(held)) return false;
            return true;
        }
        if (!finalBlockSeen) {
            finalBlockSeen = true;
            finalStatus = blockStatus;
        }
        if (blockEnds) finalBlockDone = true;
        return passLine(line);
    }

    // Body bytes; false stops the request.
    bool takeBody(const char* bytes, size_t count) {
        // A stop from another thread takes effect before the next byte lands.
        if (aborted->load()) return false;
        silence.byteMoved();
        if (redirect || !finalBlockDone) return true;
        if (!hooks->onBody || hooks->onBody(bytes, count)) return true;
        stoppedByCaller = true;
        return false;
    }

    // Called by curl at least once a second, also while nothing arrives.
    bool keepGoing(curl_off_t received) {
        if (aborted->load()) return false;
        const bool silent = silence.tooLong(received);
        const auto sinceStartMs =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        if ((!finalBlockDone && !redirect && sinceStartMs > bounds->headerBoundMs) || silent) {
            timedOut = true;
            return false;
        }
        return true;
    }
};

size_t headerCallback(char* data, size_t size, size_t count, void* context) {
    const size_t bytes = size * count;
    const QByteArray line(data, qsizetype(bytes));
    return static_cast<Hop*>(context)->takeLine(line) ? bytes : 0;
}

size_t bodyCallback(char* data, size_t size, size_t count, void* context) {
    const size_t bytes = size * count;
    return static_cast<Hop*>(context)->takeBody(data, bytes) ? bytes : 0;
}

int progressCallback(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    return static_cast<Hop*>(context)->keepGoing(received) ? 0 : 1;
}

// Whether the request got past the name look-up: libcurl stamps the look-up's
// end and, once connected, the address it reached.
bool nameResolved(CURL* curl) {
    curl_off_t lookupMicroseconds = 0;
    char* address = nullptr;
    curl_easy_getinfo(curl, CURLINFO_NAMELOOKUP_TIME_T, &lookupMicroseconds);
    curl_easy_getinfo(curl, CURLINFO_PRIMARY_IP, &address);
    return lookupMicroseconds > 0 || (address && *address);
}

}  // namespace

bool IsHttpsAddress(const QByteArray& url) {
    return url.trimmed().toLower().startsWith("https://");
}

HttpClient::HttpClient(HttpBounds bounds) : FBounds(std::move(bounds)) {
    const CertificateStore store = CertificateStoreFor(FBounds.caBundle);
    FCaFile = store.bundleFile;
    FCaFolder = store.folder;
}

HttpClient::~HttpClient() {
    disconnect();
}

void HttpClient::disconnect() {
    FHandle.reset();
}

HttpResult HttpClient::perform(const HttpRequest& request, const HttpHooks& hooks) {
    HttpRequest hop = request;
    QList<QByteArray> visited;
    for (;;) {
        QByteArray next;
        visited.append(hop.url);
        HttpResult result = performHop(hop, hooks, visited.size() == 1, &next);
        if (next.isEmpty()) return result;
        const auto refused = [&](HttpEnd end, const QString& words) {
            result.end = end;
            result.error = result.codeText = words;
            return result;
        };
        switch (JudgeRedirect(hop.url, next, visited, kMostRedirects)) {
            case RedirectVerdict::Follow:
                break;
            case RedirectVerdict::Insecure:
                return refused(
                    HttpEnd::RedirectRefused,
                    QStringLiteral("Redirect to %1 refused").arg(QString::fromUtf8(next)));
            case RedirectVerdict::Loop:
                return refused(
                    HttpEnd::RedirectLoop,
                    QStringLiteral("Redirect loop back to %1").arg(QString::fromUtf8(next)));
            case RedirectVerdict::TooMany:
                return refused(HttpEnd::TooManyRedirects, QStringLiteral("Too many redirects"));
        }
        hop.url = next;
    }
}

HttpResult HttpClient::performHop(const HttpRequest& request, const HttpHooks& hooks, bool firstHop,
                                  QByteArray* redirect) {
    HttpResult result;
    if (FAborted) {
        result.end = HttpEnd::Aborted;
        return result;
    }
    const bool newHandle = !FHandle;
    if (!FHandle) FHandle = NewCurlEasy();
    CURL* curl = FHandle.get();
    if (!curl) {
        result.end = HttpEnd::ConnectionBroken;
        result.error = QStringLiteral("Unable to start an HTTP request");
        return result;
    }

    HeaderList headers;
    bool userAgentGiven = false;
    bool acceptGiven = false;
    for (const QByteArray& header : request.headers) {
        // The Host a caller wrote names the first address only.
        if (!firstHop && beginsWithName(header, "Host:")) continue;
        userAgentGiven = userAgentGiven || beginsWithName(header, "User-Agent:");
        acceptGiven = acceptGiven || beginsWithName(header, "Accept:");
        headers.list = curl_slist_append(headers.list, header.constData());
    }
    // The request carries the lines its caller wrote and no Accept of curl's own.
    if (!acceptGiven) headers.list = curl_slist_append(headers.list, "Accept:");

    Hop hop(&hooks, &FBounds, &FAborted);
    char errorText[CURL_ERROR_SIZE] = {};

    // Every option is set again on each request, so no setting of an earlier
    // one carries over (no curl_easy_reset: it would drop the cookies).
    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    if (request.head) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else {
        curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    }
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(
        curl, CURLOPT_USERAGENT,
        userAgentGiven || request.userAgent.isEmpty() ? nullptr : request.userAgent.constData());
    if (newHandle && request.keepCookies) curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // At the connect bound libcurl would otherwise wait for its resolver
    // thread, which a silent name server holds for as long as the system's
    // resolver retries (minutes with a long "options timeout"); this leaves
    // the thread to end by itself.
    curl_easy_setopt(curl, CURLOPT_QUICK_EXIT, 1L);
    SetCommonOptions(curl,
                     {FBounds.connectBoundMs, FBounds.lowSpeedBytesPerSecond,
                      FBounds.lowSpeedWindowSeconds},
                     errorText);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(FBounds.wholeRequestMs));
    curl_easy_setopt(curl, CURLOPT_CAINFO, FCaFile.isEmpty() ? nullptr : FCaFile.constData());
    curl_easy_setopt(curl, CURLOPT_CAPATH, FCaFolder.isEmpty() ? nullptr : FCaFolder.constData());
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kBufferBytes);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, headerCallback);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, bodyCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &hop);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progressCallback);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &hop);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);

    result.status = hop.finalStatus;
    result.codeText = QString::fromUtf8(curl_easy_strerror(code));
    result.error = errorText[0] ? QString::fromUtf8(errorText) : result.codeText;
    if (code == CURLE_OK && hop.redirect) {
        char* location = nullptr;
        curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &location);
        if (location) {
            *redirect = QByteArray(location);
            return result;
        }
    }
    long verifyResult = 0;
    curl_easy_getinfo(curl, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
    switch (CurlFailureKindOf(code, verifyResult, result.error)) {
        case CurlFailureKind::None:
            result.end = HttpEnd::Answered;
            break;
        case CurlFailureKind::Aborted:
            result.end = hop.timedOut ? HttpEnd::TimedOut : HttpEnd::Aborted;
            break;
        case CurlFailureKind::StoppedByReceiver:
            result.end = hop.headerTooLong     ? HttpEnd::HeaderTooLong
                         : hop.stoppedByCaller ? HttpEnd::StoppedByCaller
                                               : HttpEnd::ConnectionBroken;
            break;
        case CurlFailureKind::NoAnswer:
        case CurlFailureKind::TooSlow:
            // Past the header block only the speed floor or the whole
            // request's bound ends a request this way.
            result.end = hop.finalBlockDone ? HttpEnd::TooSlow : HttpEnd::TimedOut;
            break;
        case CurlFailureKind::NameNotFound:
        case CurlFailureKind::ProxyNotFound:
            result.end = HttpEnd::NameNotFound;
            break;
        case CurlFailureKind::ConnectFailed:
            result.end = HttpEnd::ConnectFailed;
            break;
        case CurlFailureKind::CertificateExpired:
            result.end = HttpEnd::CertificateExpired;
            break;
        case CurlFailureKind::CertificateWrongName:
            result.end = HttpEnd::CertificateWrongName;
            break;
        case CurlFailureKind::CertificateUntrusted:
            result.end = HttpEnd::CertificateUntrusted;
            break;
        case CurlFailureKind::NotTls:
            result.end = HttpEnd::NotTls;
            break;
        case CurlFailureKind::CertificateRefused:
        case CurlFailureKind::TlsFailed:
            result.end = HttpEnd::CertificateRefused;
            break;
        case CurlFailureKind::BadAddress:
            result.end = HttpEnd::BadAddress;
            break;
        case CurlFailureKind::CutShort:
        case CurlFailureKind::GotNothing:
        case CurlFailureKind::ConnectionBroken:
            // A body cut short is the caller's to judge by what it took; a
            // request that could not be sent is not.
            result.end = code == CURLE_SEND_ERROR      ? HttpEnd::ConnectionBroken
                         : !hop.finalBlockDone         ? HttpEnd::CutShort
                         : code == CURLE_RECV_ERROR    ? HttpEnd::ConnectionBroken
                                                       : HttpEnd::Answered;
            break;
        case CurlFailureKind::MalformedAnswer:
            result.end = HttpEnd::MalformedAnswer;
            break;
        default:
            result.end = HttpEnd::ConnectionBroken;
            break;
    }
    // A bound that passed before the name was resolved was the name
    // server's silence, which the user meets as a server not found.
    if (result.end == HttpEnd::TimedOut && !nameResolved(curl)) {
        result.end = HttpEnd::NameLookupTimedOut;
        if (hop.timedOut) result.error = QStringLiteral("Resolving timed out");
    }
    if (FAborted && result.end != HttpEnd::Answered) result.end = HttpEnd::Aborted;
    return result;
}
