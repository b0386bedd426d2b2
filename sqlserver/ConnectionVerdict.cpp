/*
 * Turns the result of a connection check into the Chinese texts users read. ConnectionCauseText
 * states the cause alone for each verdict, reading host, instance and port back out of
 * check.server through ParseDataSource. ConnectionCheckText adds advice for the settings box and,
 * on success, the version, the collation and EncryptionReportText's account of encryption.
 * StartupConnectionText wraps the cause for a failure at startup. Both the report and the advice
 * ask OffersCertificateTrust, so the hint to click the trust button shows just where the trust
 * question is offered.
 */
#include "ConnectionVerdict.h"

#include "InstanceBrowser.h"
#include "ServerReach.h"

// Takes the major number before the first dot and looks it up in kYears: "15.0.2000.5" gives major
// 15, so "SQL Server 2019". A first part that is not a number, or a major not in the table such as
// 17, gives an empty name, and the caller then shows the raw version.
QString ProductYearName(const QString& productVersion) {
    const QStringList parts = productVersion.trimmed().split(u'.');
    bool number = false;
    const int major = parts.value(0).toInt(&number);
    if (!number) return {};
    // A missing or non-numeric minor reads as 0, so "10.0" stays plain 2008.
    const int minor = parts.value(1).toInt();
    static const struct {
        int major;
        const char* year;
    } kYears[] = {{8, "2000"},  {9, "2005"},  {10, "2008"}, {11, "2012"}, {12, "2014"},
                  {13, "2016"}, {14, "2017"}, {15, "2019"}, {16, "2022"}};
    // 10.50 is the second release of 10, with a name of its own.
    if (major == 10 && minor >= 50) return QStringLiteral("SQL Server 2008 R2");
    for (const auto& known : kYears)
        if (known.major == major) return QStringLiteral("SQL Server ") + QLatin1String(known.year);
    return {};
}

namespace {

// What the box says of a property the server left empty.
QString notToldText() {
    return QString::fromUtf16(u"（服务器没有告知）");
}

// Gives the year name with the full version in full-width parentheses, e.g. "SQL Server
// 2019（15.0.2000.5）". It gives the raw version when no name is known, and the not-told text when
// the server gave no version.
QString versionText(const QString& productVersion) {
    const QString name = ProductYearName(productVersion);
    if (productVersion.isEmpty()) return notToldText();
    return name.isEmpty() ? productVersion : name + u'（' + productVersion + u'）';
}

// The server's or driver's words in parentheses; nothing when there are none.
QString inParentheses(const QString& words) {
    const QString trimmed = words.trimmed();
    return trimmed.isEmpty() ? QString() : u'（' + trimmed + u'）';
}

}  // namespace

QString ConnectionCauseText(const ConnectionCheckResult& check) {
    // Parsed once for every case; only the cases that name a host, instance or port read it.
    const DataSourceAddress address = ParseDataSource(check.server);
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return {};
        case ConnectionVerdict::ServerNotFound:
            // An empty host means no name was entered, which is told apart from a name that does
            // not resolve.
            if (address.host.isEmpty()) return QString::fromUtf16(u"没有填写服务器名称");
            return QString::fromUtf16(u"找不到服务器“%1”：这个名称无法解析").arg(address.host);
        case ConnectionVerdict::NameLookupSilent:
            return QString::fromUtf16(
                       u"服务器名称“%1”在 %2 秒内没有解析出地址：名称服务器（DNS）没有应答")
                .arg(address.host)
                .arg(check.boundSeconds);
        case ConnectionVerdict::PortNotNumber:
            return QString::fromUtf16(u"服务器名称“%1”中逗号后的端口“%2”不是 1 到 65535 之间的数字")
                .arg(check.server.trimmed(), address.portText);
        case ConnectionVerdict::BrowserSilent:
            return QString::fromUtf16(
                       u"找不到命名实例“%1”：服务器“%2”上的 SQL Server Browser 服务在 %3 "
                       u"秒内没有应答"
                       u"（UDP %4 端口）")
                .arg(address.instance, address.host)
                .arg(check.boundSeconds)
                .arg(kServerBrowserPort);
        case ConnectionVerdict::InstanceNotListed:
            return QString::fromUtf16(
                       u"服务器“%1”上没有名为“%2”的实例（SQL Server Browser 列出的实例：%3）")
                .arg(address.host, address.instance,
                     check.instances.isEmpty() ? QString::fromUtf16(u"无")
                                               : check.instances.join(QString::fromUtf16(u"、")));
        case ConnectionVerdict::InstanceWithoutTcp:
            return QString::fromUtf16(u"服务器“%1”上的实例“%2”没有启用 TCP/IP 协议")
                .arg(address.host, address.instance);
        case ConnectionVerdict::NothingListening:
            return QString::fromUtf16(u"服务器“%1”的端口 %2 上没有数据库服务在监听（连接被拒绝）")
                .arg(address.host)
                .arg(address.port);
        case ConnectionVerdict::NoAnswer:
            return QString::fromUtf16(u"服务器“%1”在 %2 秒内没有应答")
                .arg(check.server)
                .arg(check.boundSeconds);
        case ConnectionVerdict::QueryNotAnswered:
            return QString::fromUtf16(u"服务器“%1”接受了登录，但在 %2 秒内没有应答查询")
                .arg(check.server)
                .arg(check.boundSeconds);
        case ConnectionVerdict::LoginRefused:
            return QString::fromUtf16(u"服务器拒绝了登录") + inParentheses(check.reason);
        case ConnectionVerdict::DatabaseMissing:
            return QString::fromUtf16(u"数据库“%1”不存在，或该用户无权访问").arg(check.database) +
                   inParentheses(check.reason);
        case ConnectionVerdict::UnpassableValue:
            return QString::fromUtf16(
                       u"%1中含有“};”：ODBC 驱动无法接受这两个字符连在一起，请在连接设置中更换%1")
                .arg(check.valueName);
        case ConnectionVerdict::DriverMissing:
            return QString::fromUtf16(
                       u"没有安装连接 SQL Server 所需的 ODBC 驱动（Debian 软件包 libqt6sql6-odbc "
                       u"和 "
                       u"tdsodbc）") +
                   inParentheses(check.reason);
        case ConnectionVerdict::EncryptionFailed:
            return QString::fromUtf16(u"无法与服务器“%1”建立加密连接").arg(check.server) +
                   inParentheses(check.reason);
        case ConnectionVerdict::EncryptionUnsupported:
            return QString::fromUtf16(
                       u"服务器“%1”不支持加密登录，而连接设置要求必须加密：登录没有发送")
                .arg(check.server);
        case ConnectionVerdict::CertificateUntrusted:
            // The certificate a server makes for itself at each start gets a text of its own,
            // naming only its fingerprint.
            if (IsServerFallbackCertificate(check.tls))
                return QString::fromUtf16(
                           u"服务器“%1”没有安装证书，只出示了它每次启动时自动生成的证书"
                           u"（指纹 %2），无法验证：登录没有发送")
                    .arg(check.server, check.tls.fingerprint);
            return QString::fromUtf16(
                       u"服务器“%1”的证书（%2，指纹 %3）不受信任：它既不是已信任的证书，"
                       u"也不是由受信任的证书颁发机构签发的；登录没有发送")
                       .arg(check.server, check.tls.subject, check.tls.fingerprint) +
                   inParentheses(check.tls.reason);
        case ConnectionVerdict::CertificateChanged:
            return QString::fromUtf16(
                       u"服务器“%1”出示的证书与已信任的证书不同（服务器出示的指纹 %2，"
                       u"已信任的指纹 %3）：可能有其他机器冒充该服务器，登录没有发送")
                .arg(check.server, check.tls.fingerprint, check.trustedFingerprint);
        case ConnectionVerdict::CertificateExpired:
            return QString::fromUtf16(
                       u"服务器“%1”的证书（%2，指纹 %3）已过期或尚未生效：登录没有发送")
                       .arg(check.server, check.tls.subject, check.tls.fingerprint) +
                   inParentheses(check.tls.reason);
        case ConnectionVerdict::CertificateWrongName:
            // The name the certificate failed to match is the host part of the server value,
            // without instance or port.
            return QString::fromUtf16(
                       u"服务器“%1”的证书（%2，指纹 %3）不是为“%4”签发的：登录没有发送")
                       .arg(check.server, check.tls.subject, check.tls.fingerprint, address.host) +
                   inParentheses(check.tls.reason);
        case ConnectionVerdict::Failed:
            return QString::fromUtf16(u"无法连接到服务器“%1”").arg(check.server) +
                   inParentheses(check.reason);
    }
    // Reached only for a value outside the enumeration, as every named verdict returns inside the
    // switch.
    return {};
}

// Describes the encryption of a connection that succeeded. A setting of off is reported first,
// whatever the server answered. When the server's pre-login answer never came, the text is empty,
// and ConnectionCheckText then adds no line.
QString EncryptionReportText(const ConnectionCheckResult& check) {
    if (check.encryption == LoginEncryption::Off)
        return QString::fromUtf16(u"连接设置为不加密：登录和会话都没有加密，密码以明文传送。");
    if (!check.tls.answered) return {};
    QString text;
    const PreloginEncryption answer = check.tls.serverEncryption;
    // A server that cannot encrypt, or a handshake that did not finish, means the password went in
    // plain text.
    if (answer == PreloginEncryption::NotSupported || !check.tls.handshakeDone)
        return QString::fromUtf16(u"服务器不支持加密：登录没有加密，密码以明文传送。");
    // The driver asks for the login alone when it may choose ("request") and
    // the server leaves it the choice.
    const bool loginOnly = answer == PreloginEncryption::Off;
    text = loginOnly ? QString::fromUtf16(u"登录已加密，登录后的会话没有加密。")
                     : QString::fromUtf16(u"登录和整个会话都已加密。");
    text += QString::fromUtf16(u"\n加密协议：%1\n服务器证书：%2\n证书指纹（SHA-256）：%3")
                .arg(check.tls.tlsVersion, check.tls.subject, check.tls.fingerprint);
    // Exactly one trust line follows, tried in this order: the server's start-up certificate, a
    // trusted certificate, one the user may choose to trust, and otherwise the verifier's reason.
    if (IsServerFallbackCertificate(check.tls))
        text += QString::fromUtf16(
            u"\n这是服务器在没有安装证书时每次启动自动生成的证书，服务器重启后就会更换，"
            u"不能长期信任，也无法据此识别冒充者。请在服务器上安装证书（见说明文档）。");
    else if (check.tls.trust == CertificateTrust::Trusted)
        text += QString::fromUtf16(u"\n证书已验证。");
    else if (OffersCertificateTrust(check))
        text += QString::fromUtf16(
            u"\n这是服务器自行签发的证书，尚未信任。确认指纹与服务器上的证书一致后，"
            u"可点击“信任此证书”，此后只与出示该证书的服务器连接。");
    else
        text += QString::fromUtf16(u"\n证书未经验证") + inParentheses(check.tls.reason) + u'。';
    return text;
}

QString CertificateTrustQuestion(const ConnectionCheckResult& check) {
    return QString::fromUtf16(
               u"信任此证书？\n服务器证书：%1\n证书指纹（SHA-256）：%2\n"
               u"请先在服务器上核对指纹。信任后，各工具只与出示此证书的服务器连接，"
               u"出示其他证书的服务器将在发送密码之前被拒绝。")
        .arg(check.tls.subject, check.tls.fingerprint);
}

// Whether to offer trusting the certificate by its fingerprint. It is offered only when no trusted
// certificate file is in use yet, the handshake finished, and the certificate signs itself, is not
// yet trusted, fits the server's name and is not the one the server makes at each start.
bool OffersCertificateTrust(const ConnectionCheckResult& check) {
    return check.trustFile.isEmpty() && check.tls.handshakeDone && check.tls.selfSigned &&
           check.tls.trust == CertificateTrust::Untrusted && check.tls.nameFits &&
           !IsServerFallbackCertificate(check.tls);
}

// Gives the cause plus advice for the connection settings box: each failing verdict ends the cause
// with a full stop and, for most, adds a line saying what to check.
QString ConnectionCheckText(const ConnectionCheckResult& check) {
    const QString cause = ConnectionCauseText(check);
    switch (check.verdict) {
        case ConnectionVerdict::Connected: {
            const QString encryption = EncryptionReportText(check);
            // An empty collation shows the not-told text; the encryption report gets a line of its
            // own only when it has something to say.
            return QString::fromUtf16(u"连接成功！\n服务器版本：%1\n排序规则：%2")
                       .arg(versionText(check.productVersion),
                            check.collation.isEmpty() ? notToldText() : check.collation) +
                   (encryption.isEmpty() ? QString() : u'\n' + encryption);
        }
        case ConnectionVerdict::ServerNotFound:
        case ConnectionVerdict::PortNotNumber:
            return cause + QString::fromUtf16(u"。\n请检查服务器名称是否正确。");
        case ConnectionVerdict::NameLookupSilent:
            return cause +
                   QString::fromUtf16(u"。\n请检查本机的网络和 DNS 设置，或改用服务器的 IP 地址。");
        case ConnectionVerdict::BrowserSilent:
            return cause +
                   QString::fromUtf16(
                       u"。\n请确认服务器上的 SQL Server Browser 服务已启动、防火墙放行 UDP 1434，"
                       u"或在服务器名称后用逗号写明实例的 TCP 端口（如 服务器,1433）。");
        case ConnectionVerdict::InstanceNotListed:
            return cause + QString::fromUtf16(u"。\n请检查实例名称。");
        case ConnectionVerdict::InstanceWithoutTcp:
            return cause + QString::fromUtf16(
                               u"。\n请在 SQL Server 配置管理器中为该实例启用 TCP/IP 协议。");
        case ConnectionVerdict::NothingListening:
            return cause +
                   QString::fromUtf16(u"。\n请检查服务器名称和端口，以及数据库服务是否已启动。");
        case ConnectionVerdict::NoAnswer:
            return cause + QString::fromUtf16(u"。\n请检查网络是否连通、防火墙是否放行该端口。");
        case ConnectionVerdict::QueryNotAnswered:
            return cause + QString::fromUtf16(u"。\n服务器可能过于繁忙，请与系统管理员联系。");
        case ConnectionVerdict::LoginRefused:
            return cause + QString::fromUtf16(u"。\n请检查用户名和密码。");
        case ConnectionVerdict::DatabaseMissing:
            // The login itself succeeded here, so the text says so before the cause.
            return QString::fromUtf16(u"登录成功，但") + cause +
                   QString::fromUtf16(u"。\n请检查数据库名称。");
        case ConnectionVerdict::UnpassableValue:
        case ConnectionVerdict::DriverMissing:
        case ConnectionVerdict::EncryptionFailed:
        case ConnectionVerdict::Failed:
            // For these the cause already carries the driver's or server's words, so only the full
            // stop is added.
            return cause + u'。';
        case ConnectionVerdict::EncryptionUnsupported:
            return cause +
                   QString::fromUtf16(
                       u"。\n请在服务器上启用加密，或在连接设置中把登录加密改为“尽量加密”。");
        case ConnectionVerdict::CertificateUntrusted:
            // The start-up certificate cannot be trusted by fingerprint, so the advice is to
            // install a certificate or set encryption to request.
            if (IsServerFallbackCertificate(check.tls))
                return cause +
                       QString::fromUtf16(
                           u"。\n这种证书在服务器每次重启后都会更换，不能信任。请在服务器上安装"
                           u"证书（见说明文档），或把登录加密改为“尽量加密”。");
            return cause + u'。' +
                   (OffersCertificateTrust(check)
                        ? QString::fromUtf16(
                              u"\n确认指纹与服务器上的证书一致后，可点击“信任此证书”。")
                        : QString());
        case ConnectionVerdict::CertificateChanged:
            return cause +
                   QString::fromUtf16(
                       u"。\n如果服务器的证书确实更换过，请删除已信任的证书文件 "
                       u"SqlServerCert.pem 后重新测试并信任新证书；否则请与系统管理员联系。");
        case ConnectionVerdict::CertificateExpired:
            return cause + QString::fromUtf16(u"。\n请在服务器上更换有效的证书。");
        case ConnectionVerdict::CertificateWrongName:
            return cause +
                   QString::fromUtf16(u"。\n请使用证书上的服务器名称连接，或在服务器上更换证书。");
    }
    // Reached only for a value outside the enumeration.
    return {};
}

// Gives the text shown when the program cannot open its database at start. Most verdicts get the
// fixed advice, then "原因：" and the cause. A query left unanswered, a refused login and a missing
// database get shorter texts of their own, and a connection that worked gives an empty text.
QString StartupConnectionText(const ConnectionCheckResult& check) {
    const QString designed =
        QString::fromUtf16(u"数据库连接失败，请检查网络是否连通或与系统管理员联系！");
    const QString cause = ConnectionCauseText(check);
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return {};
        case ConnectionVerdict::QueryNotAnswered:
            return cause + QString::fromUtf16(u"，请与系统管理员联系！");
        case ConnectionVerdict::LoginRefused:
            // Points at the connection settings tool and quotes the server's trimmed reply only
            // when there is one; the cause text is not used here.
            return QString::fromUtf16(u"数据库登录被拒绝，请用连接设置工具检查用户名和密码") +
                   (check.reason.trimmed().isEmpty()
                        ? QString()
                        : QString::fromUtf16(u"（服务器的回答：%1）").arg(check.reason.trimmed())) +
                   u'。';
        case ConnectionVerdict::DatabaseMissing:
            return cause + u'。';
        default:
            return designed + QString::fromUtf16(u"原因：") + cause + u'。';
    }
}
