#include "DownloadOutcome.h"

QString DownloadFailureReason(DownloadCode outcome, std::optional<int> statusCode) {
    switch (outcome) {
        case DownloadCode::ConnectFailed:
            return QStringLiteral(u"连接不上升级服务器");
        case DownloadCode::NameNotFound:
            return QStringLiteral(u"找不到升级服务器：名称无法解析，请检查升级服务器的地址");
        case DownloadCode::NameLookupTimedOut:
            return QStringLiteral(u"找不到升级服务器：名称解析超时，请检查本机的DNS设置");
        case DownloadCode::ConnectionBroken:
            return QStringLiteral(u"与升级服务器的连接中断");
        case DownloadCode::TimedOut:
            return QStringLiteral(u"升级服务器没有响应");
        case DownloadCode::ServerError:
            return QStringLiteral(u"升级服务器返回错误") +
                   (statusCode ? QString::number(*statusCode) : QString());
        case DownloadCode::BodyCutShort:
            return QStringLiteral(u"文件没有下载完整");
        case DownloadCode::CopyUnwritable:
            return QStringLiteral(u"无法写入临时文件");
        case DownloadCode::BadAddress:
            return QStringLiteral(u"升级地址有误");
        case DownloadCode::ValidatorsChanged:
            return QStringLiteral(u"服务器上的文件正在更换");
        case DownloadCode::HeaderTooLong:
        case DownloadCode::MalformedAnswer:
        case DownloadCode::NoLength:
        case DownloadCode::RangeMismatch:
        case DownloadCode::NoRangeTotal:
            return QStringLiteral(u"升级服务器的应答无法使用");
        case DownloadCode::TooSlow:
            return QStringLiteral(u"升级服务器传送太慢");
        case DownloadCode::CertificateExpired:
            return QStringLiteral(u"升级服务器的证书已过期或尚未生效，请服务器管理员更换证书");
        case DownloadCode::CertificateWrongName:
            return QStringLiteral(u"升级服务器的证书不是为这个地址签发的，请使用证书上的名称");
        case DownloadCode::CertificateUntrusted:
            return QStringLiteral(
                u"升级服务器的证书是自签名的或由本机不信任的机构签发，请把签发机构加入系统证书");
        case DownloadCode::NotTls:
            return QStringLiteral(u"升级服务器的这个端口不是https，请改用http地址或https端口");
        case DownloadCode::CertificateRefused:
            return QStringLiteral(u"升级服务器的证书无法验证");
        case DownloadCode::RedirectRefused:
            return QStringLiteral(u"升级服务器转向了不安全的地址");
        case DownloadCode::RedirectLoop:
            return QStringLiteral(u"升级服务器的转向形成了循环");
        case DownloadCode::TooManyRedirects:
            return QStringLiteral(u"升级服务器转向的次数太多");
        case DownloadCode::BodyOverBound:
            return QStringLiteral(u"升级服务器发送的内容超过了文件应有的大小，已丢弃");
        case DownloadCode::SizeDiffersFromList:
            return QStringLiteral(u"服务器上的文件大小与升级清单不符");
        case DownloadCode::Complete:
        case DownloadCode::Aborted:
            break;
    }
    return {};
}

DownloadOutcome::DownloadOutcome(DownloadCode code, std::optional<int> statusCode, QString detail)
    : BasicOutcome(code, DownloadFailureReason(code, statusCode)),
      FStatusCode(statusCode),
      FDetail(std::move(detail)) {}

QString DownloadOutcome::logReason() const {
    if (FDetail.isEmpty()) return reason();
    return reason() + QStringLiteral(u"（") + FDetail + QStringLiteral(u"）");
}

namespace {
QString failedWord() {
    return QStringLiteral(u"下载失败：");
}
}  // namespace

QString DownloadFailureLogText(const DownloadOutcome& result) {
    return failedWord() + result.logReason();
}

std::optional<QString> DownloadFailureStatus(const QString& fileName,
                                             const DownloadOutcome& result) {
    if (result.reason().isEmpty()) return std::nullopt;
    return fileName + failedWord() + result.reason();
}
