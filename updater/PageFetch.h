#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <stdexcept>

// Whole-page GET of the manifest and the date text: one blocking request that
// returns the answer's body or throws. Its request headers are the ones the
// update server has always been asked with.

class PageFetchError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Bounds on waiting for the server.
struct PageFetchLimits {
    int readTimeoutMs = 5000;        // no byte for this long ends the request
    int connectTimeoutMs = 5000;     // a host that does not answer the connect
    int wholeRequestMs = 120000;     // a server that trickles cannot hold the run longer
    qint64 maxBodyBytes = 64 << 20;  // a page is a list of files, never a file
};

class HttpPageClient {
  public:
    explicit HttpPageClient(PageFetchLimits limits = {});
    ~HttpPageClient();
    HttpPageClient(const HttpPageClient&) = delete;
    HttpPageClient& operator=(const HttpPageClient&) = delete;

    // The body of a 2xx answer to a GET of url. Throws PageFetchError on no
    // connection, a time-out, an answer other than 2xx (redirects are not
    // followed), a body over the bound, or after abort().
    QByteArray Get(const QString& url);

    // Drops the connection kept between requests.
    void Disconnect();

    // From any thread: the running request ends at once with an error, and so
    // does every later one.
    void abort() { FAborted = true; }

  private:
    PageFetchLimits FLimits;
    void* FHandle = nullptr;  // the easy handle, kept so both pages share a connection
    std::atomic<bool> FAborted{false};
};
