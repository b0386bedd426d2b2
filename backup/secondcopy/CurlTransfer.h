#pragma once

// What every libcurl transfer of a second copy shares, whichever the
// transport (SFTP, S3): the bounds on every wait, and the failure said in
// Chinese with its cause and the server by its address.

#include <curl/curl.h>

#include <QString>

#include "CurlEasy.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"
#include "SilenceWatch.h"

// The waits of access on the handle (SetCommonOptions): name look-up,
// connect and the protocol's handshake within connectSeconds, and no more
// than silenceSeconds without a byte moving (less than 1 byte/s for that
// long, which the SilenceWatch of each transfer ends on time). libcurl's
// words go to errorBuffer.
void ApplyBounds(CURL* curl, const SecondCopyAccess& access, char (&errorBuffer)[CURL_ERROR_SIZE]);

// The watch on one transfer's silence, from its first byte of content: until
// then the connect bound and the low-speed check hold.
SilenceWatch TransferSilenceWatch(const SecondCopyAccess& access);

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
