#include "CurlEasy.h"

#include <mutex>

CurlEasy NewCurlEasy() {
    // libcurl's global set-up is not thread-safe itself, and the first
    // transfer may start on any worker thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

void SetCommonOptions(CURL* curl, const CurlWaits& waits, char (&errorBuffer)[CURL_ERROR_SIZE]) {
    errorBuffer[0] = 0;
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, waits.connectBoundMs);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, waits.lowSpeedBytesPerSecond);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, waits.lowSpeedWindowSeconds);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
}
