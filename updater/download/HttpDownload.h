#pragma once

#include <QString>
#include <optional>

#include "AbortSignal.h"
#include "AnswerHeaders.h"
#include "CopyValidators.h"
#include "DownloadOutcome.h"
#include "DownloadProgress.h"
#include "LocalCopy.h"
#include "TcpConnection.h"
#include "UrlParts.h"

// Resumable download of one file over a hand-written HTTP/1.1 exchange: a HEAD
// for the total size and the version's validators, then a ranged GET for the
// bytes after those the local copy already holds, appended to it block by
// block. A copy is continued only when the server still names the version it
// came from (see CopyValidators.h); any other copy starts again from byte 0.

// Bounds on waiting for the update server; tests shorten them. A request's
// connect, write and header block must all be done within requestBoundMs; in
// the body, bodySilenceMs is the longest wait for the next byte.
struct DownloadLimits {
    int lineTimeoutMs = 30000;      // one header line
    int requestBoundMs = 30000;     // connect, request and the answer's headers
    int maxHeaderLineBytes = 8192;  // a longer header line ends the download
    int bodySilenceMs = 30000;      // the body may pause this long, no longer
};

class HttpDownloader {
  public:
    explicit HttpDownloader(DownloadProgress* progress, DownloadLimits limits = {});
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // True when the local copy at localPath now holds the whole file.
    // manifestDateTime is the manifest's "datetime" of the file, part of what
    // identifies the version a copy came from. On false the bytes already
    // appended stay, and the next call goes on after them while the server
    // still has that version; lastOutcome() says why it ended.
    bool HttpDownload(const QString& url, const QString& localPath,
                      const QString& manifestDateTime = {});

    // How the last HttpDownload ended, and the status of the server's answer
    // when it was an error (ServerError).
    DownloadOutcome lastOutcome() const { return FLastOutcome; }
    std::optional<int> lastStatusCode() const { return FLastStatusCode; }

    // From any thread: shuts the open connection down so a running download
    // ends with false at once, and every later one too.
    void abort();

  private:
    // Nothing when the header block is in (whole, or cut short by the server),
    // otherwise why the request failed.
    using HeaderFailure = std::optional<DownloadOutcome>;

    DownloadOutcome fetchInto(const QString& url, const QString& localPath,
                              const QString& manifestDateTime);
    DownloadOutcome takeAnswer(LocalCopy& copy, const QString& localPath, CopyValidators validators,
                               const AnswerHeaders& answer);
    bool discard(LocalCopy& copy, const QString& localPath);
    HeaderFailure exchange(const HostAndPort& server, const QByteArray& request,
                           AnswerHeaders& headers);
    HeaderFailure readHeaderBlock(AnswerHeaders& headers, Deadline deadline);
    DownloadOutcome receiveBody(LocalCopy& copy, const QString& localPath, qint64 length,
                                const std::optional<qint64>& total);
    // Why the connection could not be opened or written, by what was seen last.
    DownloadOutcome connectionFailure(Deadline deadline, DownloadOutcome otherwise) const;

    DownloadProgress* FProgress;
    DownloadLimits FLimits;
    AbortSignal FAbort;
    TcpConnection FClientSocket{FAbort};

    QString FUrlHost;
    QString FUrlPath;
    bool FRangeAnswered = false;
    qint64 ResumeOffset = 0;
    DownloadOutcome FLastOutcome = DownloadOutcome::Complete;
    std::optional<int> FLastStatusCode;
};
