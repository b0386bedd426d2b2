#pragma once

#include <QString>

#include "CurlFailureKind.h"

// The peer a transfer failed with, as its reason names it. The updater names
// its server by the role it plays ("升级服务器"): the person at the desk knows
// no address, and is told what to do instead; libcurl's words go to the log
// apart. The second copy names the server by its address, with the bound
// that ran out and libcurl's words, for whoever reads the night's log.
struct CurlPeer {
    QString role;         // non-empty: the peer is named by this role
    QString address;      // "nas.lan:2222", the endpoint's host and port
    QString host;         // "nas.lan", for a name that was not found
    int connectSeconds = 0;
    int silenceSeconds = 0;
};

// Why a transfer with peer failed, in Chinese, for the kinds every tool says
// alike: the name not found, the connection refused, the wait that ran out,
// the broken connection, the refused certificate or host key. Any other kind
// says libcurl's words after "the transfer failed"; a tool says the kinds
// that are its own (a full disk, a refused key) in its own words.
QString CurlFailureReason(CurlFailureKind kind, const CurlPeer& peer,
                          const QString& curlWords = {});
