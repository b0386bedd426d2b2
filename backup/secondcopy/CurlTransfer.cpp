#include "CurlTransfer.h"

#include <QUrl>
#include <mutex>

#include "SecondCopyTexts.h"

CurlEasy NewCurlEasy() {
    // Not thread-safe itself, and a second copy may start on any thread.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    return CurlEasy(curl_easy_init());
}

void ApplyBounds(CURL* curl, const SecondCopyAccess& access) {
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, long(access.connectSeconds));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(access.silenceSeconds));
}

size_t AppendReceived(char* data, size_t size, size_t count, void* byteArray) {
    static_cast<QByteArray*>(byteArray)->append(data, qsizetype(size * count));
    return size * count;
}

bool SilenceWatch::tooLong(curl_off_t movedBytes) {
    if (movedBytes != FMoved) {
        FMoved = movedBytes;
        FSinceLastByte.start();
        return false;
    }
    if (!FSinceLastByte.isValid() || FSinceLastByte.elapsed() <= FLimitMs) return false;
    FEnded = true;
    return true;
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
        case SecondCopyTarget::Kind::Folder:
            break;
    }
    return target.path;
}

namespace {

QString HostOnly(const SecondCopyTarget& target) {
    if (target.kind == SecondCopyTarget::Kind::S3) return QUrl(target.endpoint).host();
    return target.host;
}

// libcurl's own words, for the codes without a sentence of their own.
QString CurlWords(CURLcode code, const char* errorBuffer) {
    if (errorBuffer && *errorBuffer) return QString::fromLocal8Bit(errorBuffer).trimmed();
    return QString::fromLatin1(curl_easy_strerror(code));
}

// libcurl ends a transfer that stays below CURLOPT_LOW_SPEED_LIMIT with the
// same code as one that found no connection in time; only its words differ.
bool StoppedForSilence(const char* errorBuffer) {
    return errorBuffer && QString::fromLatin1(errorBuffer).contains(QLatin1String("too slow"));
}

}  // namespace

QString SilenceText(const SecondCopyTarget& target, const SecondCopyAccess& access) {
    return QStringLiteral("与 %1 的传输超时（%2 秒内没有数据往来）")
        .arg(TargetServerText(target))
        .arg(access.silenceSeconds);
}

QString CurlFailureText(CURLcode code, const char* errorBuffer, const SecondCopyTarget& target,
                        const SecondCopyAccess& access) {
    const QString server = TargetServerText(target);
    const bool sftp = target.kind == SecondCopyTarget::Kind::Sftp;
    switch (code) {
        case CURLE_OK:
            return {};
        case CURLE_COULDNT_RESOLVE_HOST:
            return QStringLiteral("找不到服务器 %1（名称解析失败）").arg(HostOnly(target));
        case CURLE_COULDNT_CONNECT:
            return QStringLiteral("无法连接 %1（连接被拒绝或不可达）").arg(server);
        case CURLE_OPERATION_TIMEDOUT:
            if (StoppedForSilence(errorBuffer)) return SilenceText(target, access);
            return QStringLiteral("连接 %1 超时（%2 秒内没有响应）")
                .arg(server)
                .arg(access.connectSeconds);
        case CURLE_REMOTE_DISK_FULL:
            return DiskFullText(target);
        case CURLE_LOGIN_DENIED:
            if (sftp)
                return QStringLiteral(
                           "登录被拒绝：服务器 %1 不接受用户 %2 的密钥 %3"
                           "（请把对应的公钥加入服务器上该用户的 authorized_keys）")
                    .arg(server, target.user, access.sshPrivateKey);
            return QStringLiteral("登录被拒绝：服务器 %1 不接受访问密钥 %2")
                .arg(server, access.s3AccessKeyId);
        case CURLE_PEER_FAILED_VERIFICATION:
            if (sftp)
                return QStringLiteral("服务器 %1 的主机密钥未通过核对（%2）")
                    .arg(server, CurlWords(code, errorBuffer));
            return QStringLiteral("服务器 %1 的证书未通过验证：%2")
                .arg(server, CurlWords(code, errorBuffer));
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
            return QStringLiteral("与 %1 的加密连接失败：%2")
                .arg(server, CurlWords(code, errorBuffer));
        case CURLE_REMOTE_ACCESS_DENIED:
            return QStringLiteral("权限不足：%1 拒绝访问第二份备份位置 %2")
                .arg(server, target.text);
        case CURLE_REMOTE_FILE_NOT_FOUND:
            return QStringLiteral("%1 上没有所需的文件或文件夹（第二份备份位置 %2）")
                .arg(server, target.text);
        case CURLE_ABORTED_BY_CALLBACK:
            return CancelledText();
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_GOT_NOTHING:
            return QStringLiteral("与 %1 的连接中断：%2").arg(server, CurlWords(code, errorBuffer));
        case CURLE_OUT_OF_MEMORY:
            return QStringLiteral("内存不足，无法传输第二份备份");
        default:
            break;
    }
    return QStringLiteral("与 %1 的传输失败：%2").arg(server, CurlWords(code, errorBuffer));
}
