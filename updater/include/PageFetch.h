#pragma once

#include <QByteArray>
#include <QString>

#include "DownloadOutcome.h"
#include "HttpClient.h"
#include "Outcome.h"

// Whole-page GET of the manifest and the date text: one blocking request that
// gives the answer's body or why there is none. Its request headers are the
// ones the update server has always been asked with.

// The body of a page, or the download's reason why not (with the server's
// status for an answer other than 2xx), as the window and the log show it.
using PageAnswer = Result<QByteArray, DownloadOutcome>;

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

    // The body of a 2xx answer to a GET of url; a failure for no
    // connection, a time-out, an answer other than 2xx (a redirect is
    // followed only to https), a body over the bound, or after abort().
    PageAnswer get(const QString& url);

    // Drops the connection kept between requests.
    void disconnect() { FClient.disconnect(); }

    // From any thread: the running request ends at once with an error, and so
    // does every later one.
    void abort() { FClient.abort(); }

  private:
    PageFetchLimits FLimits;
    HttpClient FClient;  // kept, so both pages share a connection and cookies
};
