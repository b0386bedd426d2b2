#include "SecondCopyTarget.h"

#include <QDir>
#include <QRegularExpression>
#include <QUrl>

#include "TextRules.h"

namespace {

const QString kSftpScheme = QStringLiteral("sftp://");
const QString kS3Scheme = QStringLiteral("s3://");

Outcome Refused(const QString& what, const QString& text) {
    return Failure(QStringLiteral("第二份备份位置无法识别：%1（%2）").arg(text, what));
}

// A path without "." or ".." steps, doubled or trailing "/", so every message
// and every joined name shows the one spelling.
QString CleanAbsolutePath(const QString& path) {
    // For example, "/srv//backup/./x/" becomes "/srv/backup/x".
    return QDir::cleanPath(path);
}

Result<SecondCopyTarget> ParseFolder(const QString& text) {
    SecondCopyTarget target;
    target.kind = SecondCopyTarget::Kind::Folder;
    // Called only for text that starts with '/', so the path is absolute.
    target.path = CleanAbsolutePath(text);
    target.text = text;
    return target;
}

// "host", "host:port", "[v6]" or "[v6]:port".
bool SplitServer(const QString& server, QString& host, int& port) {
    QString portText;
    // Bracket form: "[::1]:2222" gives host "::1" and port 2222. "[::1]x" (no colon after the
    // bracket), "[::1]:" (empty port) and a missing ']' are all refused.
    if (server.startsWith('[')) {
        const qsizetype close = server.indexOf(']');
        if (close < 0) return false;
        host = server.mid(1, close - 1);
        const QString rest = server.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(':')) return false;
        portText = rest.mid(1);
        if (rest.startsWith(':') && portText.isEmpty()) return false;
    } else {
        // The split is at the first colon, so "a:b:c" leaves port text "b:c", which fails to
        // parse.
        const qsizetype colon = server.indexOf(':');
        host = colon < 0 ? server : server.left(colon);
        if (colon >= 0) {
            portText = server.mid(colon + 1);
            if (portText.isEmpty()) return false;
        }
    }
    // With no port given, port is left holding whatever the caller's target already had.
    if (portText.isEmpty()) return true;
    const std::optional<qint64> number = parseBoundedDecimal(QStringView(portText), 65535);
    // The bound is 65535 and zero is refused, so only ports 1 to 65535 pass.
    if (!number || *number == 0) return false;
    port = int(*number);
    return true;
}

Result<SecondCopyTarget> ParseSftp(const QString& text) {
    const QString rest = text.mid(kSftpScheme.size());
    const qsizetype slash = rest.indexOf('/');
    const QString authority = slash < 0 ? rest : rest.left(slash);
    const qsizetype at = authority.lastIndexOf('@');
    if (at <= 0)
        return Refused(
            QStringLiteral("sftp 地址缺少登录用户名，应为 sftp://用户@服务器[:端口]/路径"), text);
    const QString userPart = authority.left(at);
    // Checked on the raw text, before decoding, so "user:secret@host" is refused.
    if (userPart.contains(':'))
        return Refused(QStringLiteral("sftp 地址不能含密码，登录只用密钥"), text);
    SecondCopyTarget target;
    target.kind = SecondCopyTarget::Kind::Sftp;
    target.text = text;
    target.user = QUrl::fromPercentEncoding(userPart.toUtf8());
    if (!SplitServer(authority.mid(at + 1), target.host, target.port))
        return Refused(QStringLiteral("sftp 地址的端口应为 1 到 65535 的数字"), text);
    if (target.host.isEmpty()) return Refused(QStringLiteral("sftp 地址缺少服务器名"), text);
    if (slash < 0) return Refused(QStringLiteral("sftp 地址缺少服务器上的文件夹路径"), text);
    const QString path = QUrl::fromPercentEncoding(rest.mid(slash).toUtf8());
    // "/~/..." is a folder under the login's home on some servers; the copy
    // must land where the settings say, whatever the home.
    if (path.startsWith(QLatin1String("/~")))
        return Refused(QStringLiteral("sftp 地址的路径应为服务器上的绝对路径"), text);
    // Checked after decoding, because "%0A" becomes a control character only once decoded.
    if (hasControlCharacter(QStringView(path)) || hasControlCharacter(QStringView(target.user)))
        return Refused(QStringLiteral("sftp 地址含控制字符"), text);
    target.path = CleanAbsolutePath(path);
    return target;
}

// The bucket names every S3-compatible service takes: 3 to 63 lower-case
// letters, digits, dots and hyphens, beginning and ending with a letter or digit.
bool IsBucketName(const QString& bucket) {
    // First and last characters come from [a-z0-9] and the middle holds 1 to 61 characters, so the
    // length is 3 to 63. "ab" fails, and so does "-ab".
    static const QRegularExpression rule(QStringLiteral("^[a-z0-9][a-z0-9.-]{1,61}[a-z0-9]$"));
    return rule.match(bucket).hasMatch();
}

Result<SecondCopyTarget> ParseS3(const QString& text, const QString& endpoint,
                                 const QString& region) {
    const QString rest = text.mid(kS3Scheme.size());
    const qsizetype slash = rest.indexOf('/');
    SecondCopyTarget target;
    target.kind = SecondCopyTarget::Kind::S3;
    target.text = text;
    target.bucket = slash < 0 ? rest : rest.left(slash);
    if (target.bucket.isEmpty()) return Refused(QStringLiteral("s3 地址缺少存储桶名"), text);
    if (!IsBucketName(target.bucket))
        return Refused(
            QStringLiteral("存储桶名 %1 不合规则（3 到 63 个小写字母、数字、点或连字符）")
                .arg(target.bucket),
            text);
    QString prefix =
        slash < 0 ? QString() : QUrl::fromPercentEncoding(rest.mid(slash + 1).toUtf8());
    while (prefix.startsWith('/')) prefix.remove(0, 1);
    if (hasControlCharacter(QStringView(prefix)))
        return Refused(QStringLiteral("s3 地址含控制字符"), text);
    // A trailing '/' lets callers form object names by plain joining, as SecondCopyLocation does.
    if (!prefix.isEmpty() && !prefix.endsWith('/')) prefix += '/';
    target.path = prefix;
    const QString trimmedEndpoint = trimmedBlankAndControl(QStringView(endpoint)).toString();
    if (trimmedEndpoint.isEmpty())
        return Refused(
            QStringLiteral("s3 位置需要服务地址（SecondCopyEndpoint），如 https://s3.example.com"),
            text);
    const QUrl endpointUrl(trimmedEndpoint, QUrl::StrictMode);
    const QString scheme = endpointUrl.scheme().toLower();
    if (!endpointUrl.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        endpointUrl.host().isEmpty())
        return Refused(QStringLiteral("s3 服务地址 %1 应为 http:// 或 https:// 开头的服务器地址")
                           .arg(trimmedEndpoint),
                       text);
    target.endpoint = trimmedEndpoint;
    while (target.endpoint.endsWith('/')) target.endpoint.chop(1);
    const QString trimmedRegion = trimmedBlankAndControl(QStringView(region)).toString();
    // An empty or blank region falls back to "us-east-1".
    target.region = trimmedRegion.isEmpty() ? QStringLiteral("us-east-1") : trimmedRegion;
    return target;
}

bool StartsWithScheme(const QString& text, const QString& scheme) {
    return text.startsWith(scheme, Qt::CaseInsensitive);
}

}  // namespace

Result<SecondCopyTarget> ParseSecondCopyTarget(const QString& url, const QString& endpoint,
                                               const QString& region) {
    const QString text = trimmedBlankAndControl(QStringView(url)).toString();
    // Plain Failure rather than Refused, since there is no text to quote.
    if (text.isEmpty()) return Failure(QStringLiteral("没有设置第二份备份位置"));
    // Trimming removes only leading and trailing control characters; this refuses any left inside.
    if (hasControlCharacter(QStringView(text))) return Refused(QStringLiteral("含控制字符"), text);
    // A leading '/' is tested first and always means a local folder.
    if (text.startsWith('/')) return ParseFolder(text);
    if (StartsWithScheme(text, kSftpScheme)) return ParseSftp(text);
    if (StartsWithScheme(text, kS3Scheme)) return ParseS3(text, endpoint, region);
    return Refused(
        QStringLiteral(
            "应为绝对路径的文件夹、sftp://用户@服务器[:端口]/路径 或 s3://存储桶[/前缀]"),
        text);
}
