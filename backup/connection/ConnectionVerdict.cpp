/*
 * Turns the outcome of a login attempt into words a user can act on. VerdictOfFailedLogin picks a
 * verdict from the server's own refusal or else from the network probe. causeText gives one
 * sentence per verdict. ConnectionCheckText adds advice to it for the test box, and
 * StartupConnectionText places it in the start-up status line, so both name the same cause.
 */
#include "ConnectionVerdict.h"

#include <QStringList>

// A refusal the server sent settles the verdict, so reach is ignored whenever serverAnswered is
// true.
ConnectionVerdict VerdictOfFailedLogin(bool serverAnswered, ServerReach reach) {
    if (serverAnswered) return ConnectionVerdict::LoginRefused;
    switch (reach) {
        case ServerReach::NameNotFound:
            return ConnectionVerdict::ServerNotFound;
        case ServerReach::Refused:
            return ConnectionVerdict::NothingListening;
        case ServerReach::NoAnswer:
        // A machine that took the connection but never finished the login counts as one that did
        // not answer.
        case ServerReach::Listening:
            return ConnectionVerdict::NoAnswer;
        // A name that resolves with no known port says nothing of the network, so it falls through
        // to Failed, which carries the driver's reason.
        case ServerReach::NotTried:
            break;
    }
    return ConnectionVerdict::Failed;
}

// The leading dotted part is the major release. "10.50.6000.34" gives major 10 and minor 50, so
// the R2 name; "16.0.1000.6" gives 2022. A first part that is no number, or a major missing from
// the table, gives an empty string.
QString ProductYearName(const QString& productVersion) {
    const QStringList parts = productVersion.trimmed().split(u'.');
    bool number = false;
    const int major = parts.value(0).toInt(&number);
    if (!number) return {};
    // With no second part, minor reads as 0, so "10" alone names 2008.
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

// An empty version is shown as not told; a known one as its year name with the number in brackets
// after it; an unknown one as the bare number.
QString versionText(const QString& productVersion) {
    const QString name = ProductYearName(productVersion);
    if (productVersion.isEmpty()) return notToldText();
    return name.isEmpty() ? productVersion : name + u'（' + productVersion + u'）';
}

// One sentence naming the cause, shared by the box and the status line.
QString causeText(const ConnectionCheck& check) {
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return {};
        case ConnectionVerdict::ServerNotFound: {
            // Only the host is named, without instance or port; an empty host means nothing was
            // typed.
            const QString host = ParseDataSource(check.server).host;
            if (host.isEmpty()) return QString::fromUtf16(u"没有填写服务器名称");
            return QString::fromUtf16(u"找不到服务器“%1”：这个名称无法解析").arg(host);
        }
        case ConnectionVerdict::NothingListening: {
            // ProbeServer returns Refused only when the parsed port is nonzero, so a port number
            // fills the second slot.
            const DataSourceAddress address = ParseDataSource(check.server);
            return QString::fromUtf16(u"服务器“%1”的端口 %2 上没有数据库服务在监听（连接被拒绝）")
                .arg(address.host)
                .arg(address.port);
        }
        // The server is shown as typed, together with the bound recorded in the check.
        case ConnectionVerdict::NoAnswer:
            return QString::fromUtf16(u"服务器“%1”在 %2 秒内没有应答")
                .arg(check.server)
                .arg(check.boundSeconds);
        case ConnectionVerdict::QueryNotAnswered:
            return QString::fromUtf16(u"服务器“%1”接受了登录，但在 %2 秒内没有应答查询")
                .arg(check.server)
                .arg(check.boundSeconds);
        case ConnectionVerdict::LoginRefused:
            return QString::fromUtf16(u"服务器拒绝了登录：%1").arg(check.reason);
        case ConnectionVerdict::DatabaseMissing:
            return QString::fromUtf16(u"数据库“%1”不存在，或该用户无权访问").arg(check.database);
        case ConnectionVerdict::Failed:
            return QString::fromUtf16(u"连接失败：%1").arg(check.reason);
    }
    return {};
}

}  // namespace

QString ConnectionCheckText(const ConnectionCheck& check) {
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return QString::fromUtf16(u"连接成功！\n服务器版本：%1\n排序规则：%2")
                .arg(versionText(check.productVersion),
                     check.collation.isEmpty() ? notToldText()
                                               : check.collation);
        case ConnectionVerdict::ServerNotFound:
            return causeText(check) + QString::fromUtf16(u"。\n请检查服务器名称是否正确。");
        case ConnectionVerdict::NothingListening:
            return causeText(check) +
                   QString::fromUtf16(u"。\n请检查服务器名称和端口，以及数据库服务是否已启动。");
        case ConnectionVerdict::NoAnswer:
            return causeText(check) +
                   QString::fromUtf16(u"。\n请检查网络是否连通、防火墙是否放行该端口。");
        case ConnectionVerdict::QueryNotAnswered:
            return causeText(check) + QString::fromUtf16(u"。\n服务器可能过于繁忙，请与系统管理员联系。");
        case ConnectionVerdict::LoginRefused:
            // No full stop is added, since the sentence ends with the server's own reason.
            return causeText(check) + QString::fromUtf16(u"\n请检查用户名和密码。");
        case ConnectionVerdict::DatabaseMissing:
            // The login worked here, so the text says so before naming the database.
            return QString::fromUtf16(u"登录成功，但") + causeText(check) +
                   QString::fromUtf16(u"。\n请检查数据库名称。");
        case ConnectionVerdict::Failed:
            return causeText(check);
    }
    return {};
}

QString StartupConnectionText(const ConnectionCheck& check) {
    const QString designed =
        QString::fromUtf16(u"数据库连接失败，请检查网络是否连通或与系统管理员联系！");
    switch (check.verdict) {
        case ConnectionVerdict::Connected:
            return {};
        case ConnectionVerdict::ServerNotFound:
        case ConnectionVerdict::NothingListening:
        case ConnectionVerdict::NoAnswer:
        case ConnectionVerdict::Failed:
            // The network failures and Failed keep the fixed start-up sentence, with the cause
            // after a reason label.
            return designed + QString::fromUtf16(u"原因：") + causeText(check) + u'。';
        case ConnectionVerdict::QueryNotAnswered:
            return causeText(check) + QString::fromUtf16(u"，请与系统管理员联系！");
        case ConnectionVerdict::LoginRefused:
            // A refused login gets its own sentence pointing to the settings tool, followed by the
            // server's reason as sent.
            return QString::fromUtf16(
                       u"数据库登录被拒绝，请用连接设置工具检查用户名和密码。服务器的回答：") +
                   check.reason;
        case ConnectionVerdict::DatabaseMissing:
            return causeText(check) + u'。';
    }
    return {};
}
