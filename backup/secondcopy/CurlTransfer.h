#pragma once

// What every libcurl transfer of a second copy shares, whichever the
// transport (SFTP, S3): a handle that cleans itself up, the bounds on every
// wait, and the failure said in Chinese with its cause.

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QString>
#include <memory>

#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

struct CurlEasyCleanup {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
using CurlEasy = std::unique_ptr<CURL, CurlEasyCleanup>;

// A fresh easy handle, libcurl's global set-up done once before the first.
// Empty only when libcurl has no memory left.
CurlEasy NewCurlEasy();

// The waits of access on the handle: name look-up, connect and the protocol's
// handshake within connectSeconds (CURLOPT_CONNECTTIMEOUT covers all three),
// and no more than silenceSeconds without a byte moving (less than 1 byte/s
// for that long). No signal is used for the bounds, since the transfers run
// on worker threads.
void ApplyBounds(CURL* curl, const SecondCopyAccess& access);

// Ends a stalled transfer once silenceSeconds pass without a byte moving.
// libcurl's own low-speed check (ApplyBounds) averages the speed over its
// last five seconds and so ends a stalled transfer up to that much late; a
// transfer's progress callback that asks this ends it on time. Counting
// starts with the first byte of the transfer's content: until then the
// connect bound and the low-speed check hold.
class SilenceWatch {
  public:
    explicit SilenceWatch(int silenceSeconds) : FLimitMs(qint64(silenceSeconds) * 1000) {}
    // movedBytes: every byte the transfer has sent and received so far.
    // True when the transfer must end (the callback then returns non-zero).
    bool tooLong(curl_off_t movedBytes);
    // Whether it ended a transfer, for the reason.
    bool ended() const { return FEnded; }

  private:
    qint64 FLimitMs;
    curl_off_t FMoved = 0;
    QElapsedTimer FSinceLastByte;
    bool FEnded = false;
};

// "与 server 的传输超时（N 秒内没有数据往来）".
QString SilenceText(const SecondCopyTarget& target, const SecondCopyAccess& access);

// A write or header callback that appends what arrives to the QByteArray
// its data (CURLOPT_WRITEDATA, CURLOPT_HEADERDATA) points to.
size_t AppendReceived(char* data, size_t size, size_t count, void* byteArray);

// The server as the messages name it: "host:port" for SFTP, the endpoint's
// host (and port) for S3, the folder itself for a folder.
QString TargetServerText(const SecondCopyTarget& target);

// Why a transfer to or from target failed, in Chinese, from libcurl's code
// and the words libcurl left in its error buffer (may be null or empty): the
// name that was not found, the connection refused, the wait that ran out and
// its bound, the full disk, the refused login, ... Codes without a sentence
// of their own say libcurl's words after what failed.
QString CurlFailureText(CURLcode code, const char* errorBuffer, const SecondCopyTarget& target,
                        const SecondCopyAccess& access);
