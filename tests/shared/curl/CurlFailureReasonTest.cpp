/*
 * Checks the route from a libcurl result to a Chinese sentence. CurlFailureKindOf classifies a
 * CURLcode, the X509 verify result and libcurl's error words into one kind. CurlFailureReason then
 * words that kind twice: for a peer named by role, which gives fixed advice without libcurl's
 * words, and for a peer named by address, which names the host or address, the connect bound and
 * often libcurl's own words. CURLE_OK yields an empty sentence in both namings.
 */
#include <gtest/gtest.h>
#include <openssl/x509_vfy.h>

#include "CurlFailureReason.h"
#include "QtPrinters.h"

// From libcurl's end to the sentence, through the one table, for a peer named
// by its role and for one named by its address: the same failure keeps each
// naming's own wording, its bounds and libcurl's words where that naming says
// them.

namespace {

// Only the role is set, so no address, host or bound can appear in the sentence.
CurlPeer ByRole() {
    CurlPeer peer;
    peer.role = QStringLiteral("升级服务器");
    return peer;
}

// In the expected texts the host "nas.lan" appears only for a name that fails to resolve, and
// "nas.lan:2222" appears otherwise. connectSeconds 7 becomes "7 秒内" in the timeout case.
CurlPeer ByAddress() {
    CurlPeer peer;
    peer.address = QStringLiteral("nas.lan:2222");
    peer.host = QStringLiteral("nas.lan");
    peer.connectSeconds = 7;
    peer.silenceSeconds = 30;
    return peer;
}

TEST(CurlFailureReasonTest, EachEndIsSaidInEachNaming) {
    const struct {
        const char* label;
        CURLcode code;
        // The verify result matters only for CURLE_PEER_FAILED_VERIFICATION, where expired and
        // revoked certificates give different role sentences. Under CURLE_COULDNT_RESOLVE_PROXY a
        // leftover expired result is ignored.
        long verifyResult;
        // The words also split a single code into kinds: a timeout reading "Operation too slow"
        // becomes the too-slow kind, and an SSL connect error reading "wrong version number"
        // becomes the plain-http kind.
        const char* words;
        const char* byRole;
        const char* byAddress;
    } cases[] = {
        {"name", CURLE_COULDNT_RESOLVE_HOST, X509_V_OK, "Could not resolve host: nas.lan",
         "找不到升级服务器：名称无法解析，请检查升级服务器的地址",
         "找不到服务器 nas.lan（名称解析失败）"},
        {"refused", CURLE_COULDNT_CONNECT, X509_V_OK, "", "连接不上升级服务器",
         "无法连接 nas.lan:2222（连接被拒绝或不可达）"},
        {"no answer", CURLE_OPERATION_TIMEDOUT, X509_V_OK,
         "Connection timed out after 7001 milliseconds", "升级服务器没有响应",
         "连接 nas.lan:2222 超时（7 秒内没有响应）"},
        {"below the floor", CURLE_OPERATION_TIMEDOUT, X509_V_OK,
         "Operation too slow. Less than 1 bytes/sec transferred the last 30 seconds",
         "升级服务器传送太慢",
         "与 nas.lan:2222 的传输太慢：Operation too slow. Less than 1 bytes/sec transferred "
         "the last 30 seconds"},
        {"reset", CURLE_RECV_ERROR, X509_V_OK, "Connection reset by peer", "与升级服务器的连接中断",
         "与 nas.lan:2222 的连接中断：Connection reset by peer"},
        {"closed at once", CURLE_GOT_NOTHING, X509_V_OK, "Empty reply from server",
         "与升级服务器的连接中断", "与 nas.lan:2222 的连接中断：Empty reply from server"},
        {"expired", CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_HAS_EXPIRED,
         "SSL certificate problem: certificate has expired",
         "升级服务器的证书已过期或尚未生效，请服务器管理员更换证书",
         "服务器 nas.lan:2222 的证书未通过验证：SSL certificate problem: certificate has "
         "expired"},
        {"revoked", CURLE_PEER_FAILED_VERIFICATION, X509_V_ERR_CERT_REVOKED, "revoked",
         "升级服务器的证书无法验证", "服务器 nas.lan:2222 的证书未通过验证：revoked"},
        {"plain http", CURLE_SSL_CONNECT_ERROR, X509_V_OK,
         "error:0A00010B:SSL routines::wrong version number",
         "升级服务器的这个端口不是https，请改用http地址或https端口",
         "与 nas.lan:2222 的加密连接失败：error:0A00010B:SSL routines::wrong version number"},
        {"handshake", CURLE_SSL_CONNECT_ERROR, X509_V_OK, "handshake failure",
         "升级服务器的证书无法验证", "与 nas.lan:2222 的加密连接失败：handshake failure"},
        // A verify result left from an earlier request names no TLS failure.
        {"proxy", CURLE_COULDNT_RESOLVE_PROXY, X509_V_ERR_CERT_HAS_EXPIRED, "{host}",
         "与升级服务器的传输失败", "与 nas.lan:2222 的传输失败：{host}"},
        {"done", CURLE_OK, X509_V_OK, "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString words = QString::fromUtf8(c.words);
        // The kind is computed once, without any peer, so both namings rest on the same
        // classification.
        const CurlFailureKind kind = CurlFailureKindOf(c.code, c.verifyResult, words);
        EXPECT_EQ(CurlFailureReason(kind, ByRole(), words), QString::fromUtf8(c.byRole));
        EXPECT_EQ(CurlFailureReason(kind, ByAddress(), words), QString::fromUtf8(c.byAddress));
    }
}

}  // namespace
