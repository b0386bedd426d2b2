#include "DownloadOutcome.h"

QString DownloadFailureReason(DownloadOutcome outcome, std::optional<int> statusCode) {
    switch (outcome) {
        case DownloadOutcome::ConnectFailed:
            return QStringLiteral(u"连接不上升级服务器");
        case DownloadOutcome::ConnectionBroken:
            return QStringLiteral(u"与升级服务器的连接中断");
        case DownloadOutcome::TimedOut:
            return QStringLiteral(u"升级服务器没有响应");
        case DownloadOutcome::ServerError:
            return QStringLiteral(u"升级服务器返回错误") +
                   (statusCode ? QString::number(*statusCode) : QString());
        case DownloadOutcome::BodyCutShort:
            return QStringLiteral(u"文件没有下载完整");
        case DownloadOutcome::CopyUnwritable:
            return QStringLiteral(u"无法写入临时文件");
        case DownloadOutcome::BadAddress:
            return QStringLiteral(u"升级地址有误");
        case DownloadOutcome::ValidatorsChanged:
            return QStringLiteral(u"服务器上的文件正在更换");
        case DownloadOutcome::HeaderTooLong:
        case DownloadOutcome::MalformedAnswer:
        case DownloadOutcome::NoLength:
        case DownloadOutcome::RangeMismatch:
        case DownloadOutcome::NoRangeTotal:
            return QStringLiteral(u"升级服务器的应答无法使用");
        case DownloadOutcome::TooSlow:
            return QStringLiteral(u"升级服务器传送太慢");
        case DownloadOutcome::CertificateRefused:
            return QStringLiteral(u"升级服务器的证书无法验证");
        case DownloadOutcome::RedirectRefused:
            return QStringLiteral(u"升级服务器转向了不安全的地址");
        case DownloadOutcome::SizeDiffersFromList:
            return QStringLiteral(u"服务器上的文件大小与升级清单不符");
        case DownloadOutcome::Complete:
        case DownloadOutcome::Aborted:
            break;
    }
    return {};
}

DownloadResult::DownloadResult(DownloadOutcome code, std::optional<int> statusCode,
                               QString detail)
    : BasicOutcome(code, DownloadFailureReason(code, statusCode)),
      FStatusCode(statusCode),
      FDetail(std::move(detail)) {}

QString DownloadResult::logReason() const {
    if (FDetail.isEmpty()) return reason();
    return reason() + QStringLiteral(u"（") + FDetail + QStringLiteral(u"）");
}

namespace {
QString failedWord() {
    return QStringLiteral(u"下载失败：");
}
}  // namespace

QString DownloadFailureLogText(const DownloadResult& result) {
    return failedWord() + result.logReason();
}

std::optional<QString> DownloadFailureStatus(const QString& fileName,
                                             const DownloadResult& result) {
    if (result.reason().isEmpty()) return std::nullopt;
    return fileName + failedWord() + result.reason();
}
