#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <optional>

#include "CurlEasy.h"

// The updater's one HTTP client: a libcurl easy handle that the page fetch and
// the resumable download both run their requests through, so HTTPS, proxies
// from the environment, transfer codings, redirects and every bound on a slow
// or silent server are the same for both.
//
// Certificates are checked against the system's store as the curl command
// finds it (CertificateStore.h), or against the bundle a caller names (tests
// name their own authority; the shipped program never does). Redirects are
// followed as RedirectRule.h says: to https, or to plain http on the same
// server; never from https back to plain http.

// Bounds on one request. Name resolution, connect and the TLS handshake fall
// under connectBoundMs (libcurl resolves on a thread of its own, which it
// leaves behind at the bound rather than wait for a silent name server); the answer's header block
// must be in within headerBoundMs of the start; silenceBoundMs is the longest wait for any next
// byte; and a body whose average speed stays below lowSpeedBytesPerSecond for
// lowSpeedWindowSeconds is given up.
struct HttpBounds {
    int connectBoundMs = 30000;
    int headerBoundMs = 30000;
    int silenceBoundMs = 30000;
    long lowSpeedBytesPerSecond = 1024;
    long lowSpeedWindowSeconds = 60;
    int wholeRequestMs = 0;         // 0: no bound on the whole request
    int maxHeaderLineBytes = 8192;  // a longer header line ends the request
    QString caBundle;               // empty: the system's certificate store (CertificateStore.h)
};

// How one request ended, before the caller looks at the answer.
enum class HttpEnd {
    Answered,              // the final answer's headers and body, as far as the caller took them
    CutShort,              // the server closed before or in the answer's header block
    StoppedByCaller,       // a hook said stop
    Aborted,               // abort() was called
    ConnectFailed,         // no address of the server accepted a connection
    NameNotFound,          // the name server says there is no such name
    NameLookupTimedOut,    // the name server did not answer within the connect bound
    TimedOut,              // connect, header or silence bound passed
    TooSlow,               // the body stayed below the speed floor
    ConnectionBroken,      // the connection failed while the request or body went
    CertificateExpired,    // outside its validity period
    CertificateWrongName,  // made for another name
    CertificateUntrusted,  // issuer unknown here, or self-signed
    NotTls,                // an https address on a port that does not speak TLS
    CertificateRefused,    // any other TLS failure
    HeaderTooLong,         // a header line longer than the bound
    MalformedAnswer,       // the answer is not HTTP that curl can read
    BadAddress,            // the URL cannot be asked for
    RedirectRefused,       // a redirect to a plain address elsewhere, or from https to http
    RedirectLoop,          // a redirect back to an address already asked
    TooManyRedirects,
};

struct HttpResult {
    HttpEnd end = HttpEnd::Answered;
    std::optional<int> status;  // of the final answer, when its status line came
    QString error;              // libcurl's own words on this request, for the log
    QString codeText;           // libcurl's short text for how it ended
};

struct HttpRequest {
    QByteArray url;             // absolute http:// or https:// address, already encoded
    bool head = false;          // HEAD instead of GET
    QList<QByteArray> headers;  // sent in this order; a "Host:" one only on the first hop
    QByteArray userAgent;       // set through libcurl when not among the headers
    bool keepCookies = false;   // cookies of earlier answers go along
};

// What the caller does with the final answer: each header line as received
// (CR LF included, the status line first, the empty line last), then the
// body's bytes. Returning false stops the request (HttpEnd::StoppedByCaller).
// Redirect answers and interim (1xx) answers never reach the hooks.
struct HttpHooks {
    std::function<bool(const QByteArray& line)> onHeaderLine;
    std::function<bool(const char* bytes, size_t count)> onBody;
};

class HttpClient {
  public:
    explicit HttpClient(HttpBounds bounds = {});
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    HttpResult perform(const HttpRequest& request, const HttpHooks& hooks);

    // Drops the connection kept between requests.
    void disconnect();
    // From any thread: the running request ends within about a second, and
    // every later one at once.
    void abort() { FAborted = true; }
    bool aborted() const { return FAborted.load(); }

    const HttpBounds& bounds() const { return FBounds; }

  private:
    HttpResult performHop(const HttpRequest& request, const HttpHooks& hooks, bool firstHop,
                          QByteArray* redirect);

    HttpBounds FBounds;
    CurlEasy FHandle;
    QByteArray FCaFile;  // the certificate store, found once per client
    QByteArray FCaFolder;
    std::atomic<bool> FAborted{false};
};

// "https" for an address that begins with it (any case), else "http".
bool IsHttpsAddress(const QByteArray& url);
