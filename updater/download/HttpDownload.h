#pragma once

#include <QString>
#include <atomic>

#include "DownloadProgress.h"

// Resumable download of one file over a hand-written HTTP/1.1 exchange: a HEAD
// for the total size, then a ranged GET for the bytes after those the local
// copy already holds, appended to it block by block.

// Bounds on waiting for the update server; tests shorten them.
struct DownloadLimits {
    int lineTimeoutMs = 60000;      // one header line
    int requestBoundMs = 180000;    // everything one request may take without progress
    int maxHeaderLineBytes = 8192;  // a longer header line ends the download
};

QString GetUrlHost(const QString& url);
QString GetUrlPath(const QString& url);

class HttpDownloader {
public:
    explicit HttpDownloader(DownloadProgress* progress, DownloadLimits limits = {});
    ~HttpDownloader();
    HttpDownloader(const HttpDownloader&) = delete;
    HttpDownloader& operator=(const HttpDownloader&) = delete;

    // True when the local copy at localPath now holds the whole file.
    bool HttpDownload(const QString& url, const QString& localPath);

    // From any thread: shuts the open connection down so a running download
    // ends with false at once, and every later one too.
    void abort();

private:
    // Implementation state (socket, FUrlHost, FUrlPath, FRangeAnswered,
    // ResumeOffset) is added by the implementation.
    DownloadProgress* progress_;
    DownloadLimits limits_;
    std::atomic<bool> aborted_{false};
    std::atomic<int> socket_{-1};
};
