#pragma once

#include <QString>
#include <optional>

#include "AbortSignal.h"
#include "AnswerHeaders.h"
#include "CopyValidators.h"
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
    // still has that version.
    bool HttpDownload(const QString& url, const QString& localPath,
                      const QString& manifestDateTime = {});

    // From any thread: shuts the open connection down so a running download
    // ends with false at once, and every later one too.
    void abort();

  private:
    enum class HeaderBlock { Ended, CutShort, Failed };
    enum class Outcome { Complete, Failed, StartAgain };
    Outcome fetchInto(const QString& url, const QString& localPath,
                      const QString& manifestDateTime);
    Outcome takeAnswer(LocalCopy& copy, const QString& localPath, CopyValidators validators,
                       const AnswerHeaders& answer);
    bool discard(LocalCopy& copy, const QString& localPath);
    HeaderBlock exchange(const HostAndPort& server, const QByteArray& request,
                         AnswerHeaders& headers);
    HeaderBlock readHeaderBlock(AnswerHeaders& headers, Deadline deadline);
    bool receiveBody(LocalCopy& copy, const QString& localPath, qint64 length,
                     const std::optional<qint64>& total);

    DownloadProgress* progress_;
    DownloadLimits limits_;
    AbortSignal abort_;
    TcpConnection FClientSocket{abort_};

    QString FUrlHost;
    QString FUrlPath;
    bool FRangeAnswered = false;
    qint64 ResumeOffset = 0;
};
