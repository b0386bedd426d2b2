#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>

#include "DownloadOutcome.h"
#include "HttpClient.h"

// Whole-page GET of the manifest and the date text: one blocking request that
// returns the answer's body or throws. Its request headers are the ones the
// update server has always been asked with.

class PageFetchError : public std::runtime_error {
  public:
    PageFetchError(const std::string& what, DownloadCode outcome,
                   std::optional<int> statusCode = std::nullopt)
        : std::runtime_error(what), FOutcome(outcome), FStatusCode(statusCode) {}
    // Why, as the download's reasons name it, for the user and the log.
    DownloadCode outcome() const { return FOutcome; }
    std::optional<int> statusCode() const { return FStatusCode; }
    // The reason in the user's words with libcurl's after it, as the window
    // and the log show it.
    DownloadOutcome result() const {
        return DownloadOutcome(FOutcome, FStatusCode, QString::fromUtf8(what()));
    }

  private:
    DownloadCode FOutcome;
    std::optional<int> FStatusCode;
};

// Bounds on waiting for the server.
struct PageFetchLimits {
    int readTimeoutMs = 5000;        // no byte for this long ends the request
    int connectTimeoutMs = 5000;     // a host that does not answer the connect
    int wholeRequestMs = 120000;     // a server that trickles cannot hold the run longer
    qint64 maxBodyBytes = 64 << 20;  // a page is a list of files, never a file
    QString caBundle;                // empty: the system's certificate store
};

class HttpPageClient {
  public:
    explicit HttpPageClient(PageFetchLimits limits = {});

    // The body of a 2xx answer to a GET of url. Throws PageFetchError on no
    // connection, a time-out, an answer other than 2xx (a redirect is
    // followed only to https), a body over the bound, or after abort().
    QByteArray Get(const QString& url);

    // Drops the connection kept between requests.
    void Disconnect() { FClient.disconnect(); }

    // From any thread: the running request ends at once with an error, and so
    // does every later one.
    void abort() { FClient.abort(); }

  private:
    PageFetchLimits FLimits;
    HttpClient FClient;  // kept, so both pages share a connection and cookies
};
