/*
 * Builds the Chinese sentence for a failure kind. rowOf finds the kind's row in kReasons by a
 * linear search and falls back to kOtherReason. CurlFailureReason picks the row's role sentence or
 * its address sentence, depending on whether the peer has a role. It then fills the placeholders
 * from the CurlPeer and libcurl's words. None yields an empty string.
 */
#include "CurlFailureReason.h"

namespace {

// One sentence for each way of naming the peer: {role}, {address}, {host},
// {connect} and {silence} (the bounds in seconds) and {words} (libcurl's)
// stand for the peer's.
struct ReasonRow {
    CurlFailureKind kind;
    // Used when peer.role is non-empty. It names the peer only by {role}.
    const char16_t* byRole;
    // Used when the role is empty. It names the host or address and, where it has {words},
    // libcurl's words.
    const char16_t* byAddress;
};

// Shared by every certificate kind, whose sentences differ only when the peer is named by its
// role.
constexpr const char16_t* kCertificateByAddress = u"服务器 {address} 的证书未通过验证：{words}";
constexpr const char16_t* kTlsByAddress = u"与 {address} 的加密连接失败：{words}";
constexpr const char16_t* kBrokenByRole = u"与{role}的连接中断";
constexpr const char16_t* kBrokenByAddress = u"与 {address} 的连接中断：{words}";

// Each kind appears once. A kind not listed, such as ProxyNotFound, CutShort or LoginDenied, gets
// kOtherReason.
constexpr ReasonRow kReasons[] = {
    {CurlFailureKind::NameNotFound, u"找不到{role}：名称无法解析，请检查{role}的地址",
     u"找不到服务器 {host}（名称解析失败）"},
    {CurlFailureKind::NameLookupTimedOut, u"找不到{role}：名称解析超时，请检查本机的DNS设置",
     u"找不到服务器 {host}（名称解析超时）"},
    {CurlFailureKind::ConnectFailed, u"连接不上{role}", u"无法连接 {address}（连接被拒绝或不可达）"},
    {CurlFailureKind::NoAnswer, u"{role}没有响应", u"连接 {address} 超时（{connect} 秒内没有响应）"},
    {CurlFailureKind::Silent, u"{role}没有响应",
     u"与 {address} 的传输超时（{silence} 秒内没有数据往来）"},
    {CurlFailureKind::TooSlow, u"{role}传送太慢", u"与 {address} 的传输太慢：{words}"},
    {CurlFailureKind::ConnectionBroken, kBrokenByRole, kBrokenByAddress},
    {CurlFailureKind::GotNothing, kBrokenByRole, kBrokenByAddress},
    {CurlFailureKind::CertificateExpired, u"{role}的证书已过期或尚未生效，请服务器管理员更换证书",
     kCertificateByAddress},
    {CurlFailureKind::CertificateWrongName,
     u"{role}的证书不是为这个地址签发的，请使用证书上的名称", kCertificateByAddress},
    {CurlFailureKind::CertificateUntrusted,
     u"{role}的证书是自签名的或由本机不信任的机构签发，请把签发机构加入系统证书",
     kCertificateByAddress},
    {CurlFailureKind::CertificateRefused, u"{role}的证书无法验证", kCertificateByAddress},
    {CurlFailureKind::NotTls, u"{role}的这个端口不是https，请改用http地址或https端口",
     kTlsByAddress},
    {CurlFailureKind::TlsFailed, u"{role}的证书无法验证", kTlsByAddress},
    {CurlFailureKind::HostKeyRefused, u"{role}的主机密钥未通过核对",
     u"服务器 {address} 的主机密钥未通过核对（{words}）"},
};

constexpr ReasonRow kOtherReason{CurlFailureKind::Other, u"与{role}的传输失败",
                                 u"与 {address} 的传输失败：{words}"};

// The scan returns the first row whose kind matches. With no match it falls back to the generic
// row, so it never fails.
const ReasonRow& rowOf(CurlFailureKind kind) {
    for (const ReasonRow& row : kReasons)
        if (row.kind == kind) return row;
    return kOtherReason;
}

}  // namespace

QString CurlFailureReason(CurlFailureKind kind, const CurlPeer& peer, const QString& curlWords) {
    if (kind == CurlFailureKind::None) return {};
    const ReasonRow& row = rowOf(kind);
    // For example, NoAnswer with an empty role, address "nas.lan:2222" and connectSeconds 30 takes
    // byAddress. It has {address} replaced by "nas.lan:2222" and {connect} by "30".
    QString text = QString::fromUtf16(peer.role.isEmpty() ? row.byAddress : row.byRole);
    // libcurl's words last, so that nothing in them is taken for a stand-in.
    text.replace(QLatin1String("{role}"), peer.role)
        .replace(QLatin1String("{address}"), peer.address)
        .replace(QLatin1String("{host}"), peer.host)
        .replace(QLatin1String("{connect}"), QString::number(peer.connectSeconds))
        .replace(QLatin1String("{silence}"), QString::number(peer.silenceSeconds))
        .replace(QLatin1String("{words}"), curlWords);
    return text;
}
