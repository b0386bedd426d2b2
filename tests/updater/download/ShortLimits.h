#pragma once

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
