#include "HttpDownload.h"

// Placeholder until the download lands: every download fails.
QString GetUrlHost(const QString&) { return {}; }
QString GetUrlPath(const QString&) { return {}; }
HttpDownloader::HttpDownloader(DownloadProgress* progress, DownloadLimits limits)
    : progress_(progress), limits_(limits) {}
HttpDownloader::~HttpDownloader() = default;
bool HttpDownloader::HttpDownload(const QString&, const QString&) { return false; }
void HttpDownloader::abort() { aborted_ = true; }
