/*
 * Sets the wait bounds that every second-copy libcurl transfer shares and turns libcurl failures
 * into Chinese messages that name the server. ApplyBounds turns the access's seconds into a
 * connect bound in milliseconds and a low-speed floor of one byte a second. CurlFailureText
 * classifies the CURLcode together with the error buffer's words, writes a few kinds itself, and
 * passes the rest to CurlFailureReason after SecondCopyKind relabels them for the second copy.
 * TargetServerText and PeerOf give every message the server's name.
 */
#include "CurlTransfer.h"

#include <QUrl>

#include "CurlFailureReason.h"
#include "SecondCopyTexts.h"

void ApplyBounds(CURL* curl, const SecondCopyAccess& access,
                 char (&errorBuffer)[CURL_ERROR_SIZE]) {
    CurlWaits waits;
    // The cast to long comes before the multiply: 30 seconds gives 30000 ms.
    waits.connectBoundMs = long(access.connectSeconds) * 1000;
    // With a floor of 1 byte a second held for silenceSeconds, libcurl aborts a transfer that
    // moves nothing for that long; SecondCopyKind reports that TooSlow as Silent.
    waits.lowSpeedBytesPerSecond = 1;
    waits.lowSpeedWindowSeconds = access.silenceSeconds;
    SetCommonOptions(curl, waits, errorBuffer);
}

SilenceWatch TransferSilenceWatch(const SecondCopyAccess& access) {
    return SilenceWatch(std::chrono::seconds(access.silenceSeconds));
}

size_t AppendReceived(char* data, size_t size, size_t count, void* byteArray) {
    // Returning the full size * count tells libcurl that every byte was taken; libcurl aborts the
    // transfer on any other count.
    static_cast<QByteArray*>(byteArray)->append(data, qsizetype(size * count));
    return size * count;
}

QString TargetServerText(const SecondCopyTarget& target) {
    switch (target.kind) {
        case SecondCopyTarget::Kind::Sftp:
            return QStringLiteral("%1:%2").arg(target.host).arg(target.port);
        case SecondCopyTarget::Kind::S3: {
            const QUrl endpoint(target.endpoint);
            return endpoint.port() < 0
                       ? endpoint.host()
                       : QStringLiteral("%1:%2").arg(endpoint.host()).arg(endpoint.port());
        }
        // A folder has no server, so its path stands in the messages.
        case SecondCopyTarget::Kind::Folder:
            break;
    }
    return target.path;
}

namespace {

// The server by its address, with the bounds that may run out.
CurlPeer PeerOf(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    CurlPeer peer;
    peer.address = TargetServerText(target);
    // For S3 the host comes from the endpoint URL; every other kind, a folder included, uses
    // target.host.
    peer.host = target.kind == SecondCopyTarget::Kind::S3 ? QUrl(target.endpoint).host()
                                                          : target.host;
    peer.connectSeconds = access.connectSeconds;
    peer.silenceSeconds = access.silenceSeconds;
    return peer;
}

// libcurl's own words, for the codes without a sentence of their own.
QString CurlWords(CURLcode code, const char* errorBuffer) {
    // libcurl's detailed buffer text wins when it is non-empty, trimmed of its trailing newline;
    // otherwise libcurl's generic sentence for the code is used.
    if (errorBuffer && *errorBuffer) return QString::fromLocal8Bit(errorBuffer).trimmed();
    return QString::fromLatin1(curl_easy_strerror(code));
}

bool IsCertificateKind(CurlFailureKind kind) {
    return kind == CurlFailureKind::CertificateExpired ||
           kind == CurlFailureKind::CertificateWrongName ||
           kind == CurlFailureKind::CertificateUntrusted ||
           kind == CurlFailureKind::CertificateRefused;
}

// The kinds the shared sentences say as the second copy means them.
CurlFailureKind SecondCopyKind(CurlFailureKind kind, const SecondCopyTarget& target) {
    // The speed floor of ApplyBounds is one byte a second: below it is silence.
    if (kind == CurlFailureKind::TooSlow) return CurlFailureKind::Silent;
    // libcurl refuses an SSH server's host key as it refuses a certificate.
    if (target.kind == SecondCopyTarget::Kind::Sftp && IsCertificateKind(kind))
        return CurlFailureKind::HostKeyRefused;
    return kind;
}

}  // namespace

QString SilenceText(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    return CurlFailureReason(CurlFailureKind::Silent, PeerOf(target, access));
}

QString CurlFailureText(CURLcode code, const char* errorBuffer, const SecondCopyTarget& target,
                        const SecondCopyAccess& access) {
    const QString server = TargetServerText(target);
    // The buffer is read as Latin-1 only to classify it; CurlWords decodes it with the local codec
    // for display.
    const QString bufferWords = errorBuffer ? QString::fromLatin1(errorBuffer) : QString();
    // The certificate check's result is not asked: every refusal of the
    // server's certificate is said alike, with libcurl's words.
    const CurlFailureKind kind = CurlFailureKindOf(code, 0, bufferWords);
    switch (kind) {
        case CurlFailureKind::RemoteDiskFull:
            return DiskFullText(target);
        case CurlFailureKind::LoginDenied:
            // An SFTP refusal names the user and the private key file to authorise; any other kind
            // names the S3 access key id.
            if (target.kind == SecondCopyTarget::Kind::Sftp)
                return QStringLiteral(
                           "登录被拒绝：服务器 %1 不接受用户 %2 的密钥 %3"
                           "（请把对应的公钥加入服务器上该用户的 authorized_keys）")
                    .arg(server, target.user, access.sshPrivateKey);
            return QStringLiteral("登录被拒绝：服务器 %1 不接受访问密钥 %2")
                .arg(server, access.s3AccessKeyId);
        case CurlFailureKind::RemoteAccessDenied:
            return QStringLiteral("权限不足：%1 拒绝访问第二份备份位置 %2")
                .arg(server, target.text);
        case CurlFailureKind::RemoteFileNotFound:
            return QStringLiteral("%1 上没有所需的文件或文件夹（第二份备份位置 %2）")
                .arg(server, target.text);
        case CurlFailureKind::Aborted:
            return CancelledText();
        case CurlFailureKind::OutOfMemory:
            return QStringLiteral("内存不足，无法传输第二份备份");
        // Every other kind, the timeouts and certificate refusals among them, falls to the shared
        // sentences below.
        default:
            break;
    }
    return CurlFailureReason(SecondCopyKind(kind, target), PeerOf(target, access),
                             CurlWords(code, errorBuffer));
}
