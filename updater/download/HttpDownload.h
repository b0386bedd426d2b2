#pragma once

#include <QString>
#include <optional>

#include "AbortSignal.h"
#include "AnswerHeaders.h"
#include "DownloadProgress.h"
#include "LocalCopy.h"
#include "TcpConnection.h"
#include "UrlParts.h"

// Resumable download of one file over a hand-written HTTP/1.1 exchange: a HEAD
// for the total size, then a ranged GET for the bytes after those the local
// copy already holds, appended to it block by block.

// Bounds on waiting for the update server; tests shorten them. A request's
// connect, write and header block must all be done within requestBoundMs; in
// the body the bound starts again with every 4 KiB received, so a server that
// goes silent or sends a byte now and then is left within that bound too.
struct DownloadLimits {
    int lineTimeoutMs = 60000;      // one header line
    int requestBoundMs = 180000;    // everything one request may take without progress
    int maxHeaderLineBytes = 8192;  // a longer header line ends the download
};

class HttpDownloader {
  public:
    explicit HttpDownloader(DownloadProgress* progress, DownloadLimits limits = {});
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // True when the local copy at localPath now holds the whole file. On
    // false the bytes already appended stay, and the next call goes on after
    // them.
    bool HttpDownload(const QString& url, const QString& localPath);

    // From any thread: shuts the open connection down so a running download
    // ends with false at once, and every later one too.
    void abort();

  private:
    enum class HeaderBlock { Ended, CutShort, Failed };
    bool fetchInto(const QString& url, const QString& localPath);
    HeaderBlock exchange(const HostAndPort& server, const QByteArray& request,
                         AnswerHeaders& headers);
    HeaderBlock readHeaderBlock(AnswerHeaders& headers, Deadline deadline);
    bool receiveBody(LocalCopy& copy, const QString& localPath,
                     const std::optional<qint64>& totalSize, const AnswerHeaders& answer);

    DownloadProgress* progress_;
    DownloadLimits limits_;
    AbortSignal abort_;
    TcpConnection FClientSocket{abort_};

    QString FUrlHost;
    QString FUrlPath;
    bool FRangeAnswered = false;
    qint64 ResumeOffset = 0;
};
