#pragma once

// A libcurl easy handle as every transfer of the tools starts one: libcurl's
// global set-up done once for the whole program, whichever thread asks first,
// and the options every transfer needs whatever its protocol.

#include <curl/curl.h>

#include <memory>

struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// The waits every transfer bounds. Name look-up, connect and the protocol's
// handshake fall under connectBoundMs (CURLOPT_CONNECTTIMEOUT covers all
// three); a transfer whose average speed stays below lowSpeedBytesPerSecond
// for lowSpeedWindowSeconds is given up by libcurl itself (0: no floor).
struct CurlWaits {
    long connectBoundMs = 30000;
    long lowSpeedBytesPerSecond = 0;
    long lowSpeedWindowSeconds = 0;
};

// A fresh easy handle; empty only when libcurl has no memory left.
CurlEasy NewCurlEasy();

// The options every transfer takes, set again after each curl_easy_reset:
// no signals, since the transfers run on worker threads; the waits above;
// libcurl's own words on a failure into errorBuffer, which is emptied here
// and must outlive the transfer.
void SetCommonOptions(CURL* curl, const CurlWaits& waits, char (&errorBuffer)[CURL_ERROR_SIZE]);
