#pragma once

#include <QString>
#include <chrono>

#include "HttpDownload.h"

// Bounds short enough that a server which stalls or floods ends its case in
// about a second, yet long enough for loopback to answer every honest request.
inline const DownloadLimits kShortLimits = [] {
    DownloadLimits limits;
    limits.connectBoundMs = 1500;
    limits.headerBoundMs = 1500;
    limits.maxHeaderLineBytes = 1024;
    limits.silenceBoundMs = 1500;
    return limits;
}();

// Longer than any download under those bounds may take: a case still running
// after it has hung.
inline constexpr auto kHangBound = std::chrono::seconds(30);

// The manifest's datetime of the file the cases download.
inline const QString kDateTime = QStringLiteral("2030-01-01 00:00:00");
