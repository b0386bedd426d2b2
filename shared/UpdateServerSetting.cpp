/*
 * Judges an update server address typed into the settings. UpdateHostRefusal trims it, drops an
 * allowed scheme and trailing slashes, splits host and port with SplitHostAndPort, then checks the
 * host's characters; it returns the first reason found, or nothing when the address can be used.
 * UpdateHostToAsk reads the stored setting and falls back to the built-in host.
 */
#include "UpdateServerSetting.h"

#include "HostAndPort.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "TextRules.h"

namespace {

// A host name's own characters (letters of any script, for a name the
// resolver turns into its ASCII form); a literal IPv6 address in brackets
// adds ":".
bool fitsInHostName(QChar c, bool bracketed) {
    if (c.isLetterOrNumber() || c == u'-' || c == u'.' || c == u'_') return true;
    return bracketed && c == u':';
}

QString quoted(const QString& text) {
    return QStringLiteral(u"“") + text + QStringLiteral(u"”");
}

}  // namespace

QString TidyUpdateHost(const QString& value) {
    return value.trimmed();
}

std::optional<QString> UpdateHostRefusal(const QString& value) {
    QString rest = TidyUpdateHost(value);
    if (rest.isEmpty()) return QStringLiteral(u"地址为空");
    if (hasControlCharacter(QStringView(rest))) return QStringLiteral(u"含有控制字符");
    if (const qsizetype schemeEnd = rest.indexOf(QLatin1String("://")); schemeEnd >= 0) {
        const QString scheme = rest.left(schemeEnd);
        if (scheme.compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
            scheme.compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
            return QStringLiteral(u"只能以 http:// 或 https:// 开头");
        rest = rest.mid(schemeEnd + 3);
    }
    while (rest.endsWith(u'/')) rest.chop(1);
    // Trailing slashes are gone by now, so any slash left marks a path; a backslash is refused the
    // same way.
    if (rest.contains(u'/') || rest.contains(u'\\'))
        return QStringLiteral(u"只能写主机名和端口，不能带路径");
    const bool bracketed = rest.startsWith(u'[');
    if (bracketed && !rest.contains(u']')) return QStringLiteral(u"IPv6 地址缺少“]”");
    const std::optional<HostAndPort> split = SplitHostAndPort(rest);
    // The split gives no cause, so the text is inspected: an empty host, a leading colon or "[]"
    // means no host, text after "]" other than ":port" is named, and anything else is put down to
    // the port.
    if (!split) {
        if (rest.isEmpty() || rest.startsWith(u':') || rest.startsWith(QLatin1String("[]")))
            return QStringLiteral(u"缺少主机名");
        if (bracketed && !rest.mid(rest.indexOf(u']') + 1).startsWith(u':'))
            return QStringLiteral(u"IPv6 地址的“]”之后只能是“:端口”");
        return QStringLiteral(u"端口必须是 1 到 65535 之间的数字");
    }
    for (const QChar c : split->name) {
        // The first character that fails is named, so "a*b" is refused with “*”; a blank gets its
        // own wording instead.
        if (fitsInHostName(c, bracketed)) continue;
        if (c.isSpace()) return QStringLiteral(u"主机名中不能有空格");
        return QStringLiteral(u"主机名中不能有") + quoted(QString(c));
    }
    return std::nullopt;
}

QString UpdateHostRefusalText(const QString& value, const QString& reason) {
    return QStringLiteral(u"升级服务器地址") + quoted(TidyUpdateHost(value)) +
           QStringLiteral(u"无法使用：") + reason;
}

QString UpdateHostToAsk(const SettingsFile& settings, const QString& builtIn) {
    const QString set = TidyUpdateHost(settings.readText(kUpdateHost, QString()));
    // A missing or blank setting gives builtIn.
    return set.isEmpty() ? builtIn : set;
}
