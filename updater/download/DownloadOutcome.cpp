/*
 * Turns a download's result code into the Chinese text shown to the user and written to the log.
 * Network and certificate failures go through CurlFailureReason with the server named by its role,
 * the other codes get fixed text; the reason is worked out once in the constructor and kept in the
 * base outcome, while the detail is kept for the log only.
 */
#include "DownloadOutcome.h"

#include "CurlFailureReason.h"

namespace {

// The user at the desk knows the server by the role it plays.
QString updateServerReason(CurlFailureKind kind) {
    // Only the role is set; the other fields keep their defaults.
    CurlPeer updateServer;
    updateServer.role = QStringLiteral(u"升级服务器");
    return CurlFailureReason(kind, updateServer);
}

}  // namespace

// Success and a stop by the user fall through to an empty reason, which DownloadFailureStatus
// takes as nothing to show.
QString DownloadFailureReason(DownloadCode outcome, std::optional<int> statusCode) {
    switch (outcome) {
        case DownloadCode::ConnectFailed:
            return updateServerReason(CurlFailureKind::ConnectFailed);
        case DownloadCode::NameNotFound:
            return updateServerReason(CurlFailureKind::NameNotFound);
        case DownloadCode::NameLookupTimedOut:
            return updateServerReason(CurlFailureKind::NameLookupTimedOut);
        case DownloadCode::ConnectionBroken:
            return updateServerReason(CurlFailureKind::ConnectionBroken);
        case DownloadCode::TimedOut:
            // A timed-out download is worded as the server giving no answer.
            return updateServerReason(CurlFailureKind::NoAnswer);
        case DownloadCode::ServerError:
            // The status code follows the text directly, so 503 gives the text then 503; with no
            // code nothing is appended.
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
        // Five different faults of the answer share one text for the user.
        case DownloadCode::MalformedAnswer:
        case DownloadCode::NoLength:
        case DownloadCode::RangeMismatch:
        case DownloadCode::NoRangeTotal:
            return QStringLiteral(u"升级服务器的应答无法使用");
        case DownloadCode::TooSlow:
            return updateServerReason(CurlFailureKind::TooSlow);
        case DownloadCode::CertificateExpired:
            return updateServerReason(CurlFailureKind::CertificateExpired);
        case DownloadCode::CertificateWrongName:
            return updateServerReason(CurlFailureKind::CertificateWrongName);
        case DownloadCode::CertificateUntrusted:
            return updateServerReason(CurlFailureKind::CertificateUntrusted);
        case DownloadCode::NotTls:
            return updateServerReason(CurlFailureKind::NotTls);
        case DownloadCode::CertificateRefused:
            return updateServerReason(CurlFailureKind::CertificateRefused);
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

// The detail follows the reason in full-width parentheses, as reason（detail）; without a detail the
// log shows the reason alone.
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

// Uses reason, not logReason, so the status never shows the detail.
std::optional<QString> DownloadFailureStatus(const QString& fileName,
                                             const DownloadOutcome& result) {
    if (result.reason().isEmpty()) return std::nullopt;
    // The file name comes straight before the failed word with no separator between them.
    return fileName + failedWord() + result.reason();
}
