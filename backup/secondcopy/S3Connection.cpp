#include "S3Connection.h"

#include "FileSha256.h"
#include "SecondCopyTexts.h"

namespace {

// An answer kept in memory (a refusal, a listing page) is small; one larger
// than this is not what the service was asked for.
constexpr qsizetype kMostKeptBodyBytes = qsizetype(16) << 20;

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    void add(const QByteArray& line) { list = curl_slist_append(list, line.constData()); }
};

// The callbacks' shared state for one request.
struct Exchange {
    CURL* curl = nullptr;
    const S3Request* request = nullptr;
    const std::atomic_bool* cancel = nullptr;
    S3Answer answer;
    bool bodyTooLarge = false;
    SilenceWatch silence{std::chrono::milliseconds(0)};

    long status() const {
        long code = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
        return code;
    }
};

size_t TakeHeader(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // Each answer's block starts again, so an ETag of an interim 100 never stays.
    if (line.startsWith("HTTP/")) exchange->answer.etag.clear();
    const qsizetype colon = line.indexOf(':');
    if (colon > 0 && line.first(colon).trimmed().compare("ETag", Qt::CaseInsensitive) == 0)
        exchange->answer.etag = line.mid(colon + 1).trimmed();
    return size * count;
}

size_t TakeBody(char* data, size_t size, size_t count, void* context) {
    auto* exchange = static_cast<Exchange*>(context);
    const size_t bytes = size * count;
    if (exchange->cancel && exchange->cancel->load()) return 0;
    const long status = exchange->status();
    if (exchange->request->onBody && status >= 200 && status < 300) {
        exchange->request->onBody(data, qsizetype(bytes));
        return bytes;
    }
    if (exchange->answer.body.size() + qsizetype(bytes) > kMostKeptBodyBytes) {
        exchange->bodyTooLarge = true;
        return 0;
    }
    exchange->answer.body.append(data, qsizetype(bytes));
    return bytes;
}

int TakeProgress(void* context, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent) {
    auto* exchange = static_cast<Exchange*>(context);
    if (exchange->cancel && exchange->cancel->load()) return 1;
    if (exchange->silence.tooLong(sent + received)) return 1;
    if (exchange->request->onProgress) exchange->request->onProgress(sent, received);
    return 0;
}

}  // namespace

QByteArray Sha256Hex(QByteArrayView bytes) {
    Sha256Behind hash;
    hash.add(bytes.data(), std::size_t(bytes.size()));
    return hash.finish().sha256.toHex();
}

S3Connection::S3Connection(const SecondCopyTarget& target, const SecondCopyAccess& access,
                           const std::atomic_bool* cancel)
    : FTarget(target), FAccess(access), FCancel(cancel), FCurl(NewCurlEasy()) {}

Result<S3Answer> S3Connection::perform(const S3Request& request) {
    CURL* curl = FCurl.get();
    if (!curl) return Failure(CurlFailureText(CURLE_OUT_OF_MEMORY, nullptr, FTarget, FAccess));
    const std::atomic_bool* cancel = request.cleanUp ? nullptr : FCancel;
    if (cancel && cancel->load()) return Failure(CancelledText());
    // Reset drops every option of the request before; the connection stays.
    curl_easy_reset(curl);

    Exchange exchange;
    exchange.curl = curl;
    exchange.request = &request;
    exchange.cancel = cancel;
    exchange.silence = TransferSilenceWatch(FAccess);
    char errorText[CURL_ERROR_SIZE] = {};

    const QByteArray signing = "aws:amz:" + FTarget.region.toUtf8() + ":s3";
    const QByteArray keyId = FAccess.s3AccessKeyId.toUtf8();
    const QByteArray secret = FAccess.s3SecretAccessKey.toUtf8();

    // libcurl 7.88 signs the body it sends from memory into the canonical
    // request but does not send the hash; the service needs it as a header to
    // check the signature by. Every header given here is signed, so none may
    // be given empty to take one of libcurl's away (it would be signed but not
    // sent): the content type is said instead of removed.
    HeaderList headers;
    headers.add("x-amz-content-sha256: " + Sha256Hex(request.body));
    const bool sendsBody = request.method == "PUT" || request.method == "POST";
    if (sendsBody) headers.add("Content-Type: application/octet-stream");

    curl_easy_setopt(curl, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
    curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, signing.constData());
    curl_easy_setopt(curl, CURLOPT_USERNAME, keyId.constData());
    curl_easy_setopt(curl, CURLOPT_PASSWORD, secret.constData());
    if (sendsBody) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS,
                         request.body.isEmpty() ? "" : request.body.data());
    }
    if (request.method != "GET")
        curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request.method.constData());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    ApplyBounds(curl, FAccess, errorText);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, TakeHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, TakeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, TakeProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &exchange);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

    const CURLcode code = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (cancel && cancel->load()) return Failure(CancelledText());
    if (exchange.silence.ended()) return Failure(SilenceText(FTarget, FAccess));
    if (exchange.bodyTooLarge)
        return Failure(QStringLiteral("S3 服务 %1 的回答过长，不是所请求的内容")
                           .arg(TargetServerText(FTarget)));
    exchange.answer.status = exchange.status();
    // A refusal the service sent before taking the whole body is an answer.
    if (code == CURLE_OK || (code == CURLE_SEND_ERROR && exchange.answer.status >= 400))
        return exchange.answer;
    return Failure(CurlFailureText(code, errorText, FTarget, FAccess));
}
