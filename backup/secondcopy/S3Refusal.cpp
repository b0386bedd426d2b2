#include "S3Refusal.h"

#include <QStringList>

#include "S3Xml.h"
#include "SecondCopyTexts.h"

namespace {

const QStringList kCredentialCodes = {QStringLiteral("InvalidAccessKeyId"),
                                      QStringLiteral("SignatureDoesNotMatch")};
// Codes services use when an object does not fit: the object too large for
// the account, the account's quota used up, the disks behind the service full.
const QStringList kNoSpaceCodes = {QStringLiteral("EntityTooLarge"),
                                   QStringLiteral("QuotaExceeded"),
                                   QStringLiteral("InsufficientStorage")};
constexpr long kHttpInsufficientStorage = 507;

// "（HTTP 403，AccessDenied：Access Denied）" and shorter when the service said less.
QString ServiceWords(long httpStatus, const S3ServiceError& error) {
    QString words = QStringLiteral("HTTP %1").arg(httpStatus);
    if (!error.code.isEmpty()) words += QStringLiteral("，") + error.code;
    if (!error.message.isEmpty()) words += QStringLiteral("：") + error.message;
    return QStringLiteral("（%1）").arg(words);
}

}  // namespace

QString S3RefusalReason(const SecondCopyTarget& target, long httpStatus, const QByteArray& body) {
    const S3ServiceError error = ParseS3Error(body);
    const QString said = ServiceWords(httpStatus, error);
    if (kCredentialCodes.contains(error.code))
        return QStringLiteral(
                   "S3 拒绝了凭据%1：请检查 SecondCopyS3.ini 中的 access_key_id 和 "
                   "secret_access_key")
            .arg(said);
    if (error.code == QLatin1String("NoSuchBucket"))
        return QStringLiteral("存储桶 %1 不存在%2：请检查第二份备份的位置或先在服务上建好它")
            .arg(target.bucket, said);
    if (error.code == QLatin1String("AccessDenied"))
        return QStringLiteral("S3 拒绝访问存储桶 %1%2：这组凭据没有读写它的权限")
            .arg(target.bucket, said);
    // A signature carries this machine's time; a clock that ran fast or slow
    // is refused by every service, whatever the keys.
    if (error.code == QLatin1String("RequestTimeTooSkewed"))
        return QStringLiteral("本机时钟与 S3 服务的时间相差太多%1：请校准本机时钟（如启用 "
                              "systemd-timesyncd）")
            .arg(said);
    if (kNoSpaceCodes.contains(error.code) || httpStatus == kHttpInsufficientStorage)
        return DiskFullText(target) + said;
    if (httpStatus >= 500) return QStringLiteral("S3 服务内部出错%1").arg(said);
    return QStringLiteral("S3 服务拒绝了请求%1").arg(said);
}
