#include "UrlParts.h"

#include "TextRules.h"

namespace {

QString trimmedAddress(const QString& url) {
    return trimmedBlankAndControl(QStringView(url)).toString();
}

// Leading and trailing blanks and control characters dropped, then an
// "http://" or "https://" prefix in any case of letters.
QString withoutScheme(const QString& url) {
    QString text = trimmedAddress(url);
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")})
        if (text.startsWith(scheme, Qt::CaseInsensitive)) return text.mid(scheme.size());
    return text;
}

std::optional<quint16> parsePort(const QString& digits) {
    const std::optional<qint64> port = parseBoundedDecimal(QStringView(digits), 65535);
    if (!port || *port < 1) return std::nullopt;
    return static_cast<quint16>(*port);
}

}  // namespace

QString GetUrlScheme(const QString& url) {
    return trimmedAddress(url).startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
               ? QStringLiteral("https")
               : QStringLiteral("http");
}

QString GetUrlHost(const QString& url) {
    const QString text = withoutScheme(url);
    const qsizetype slash = text.indexOf(u'/');
    return slash < 0 ? text : text.left(slash);
}

QString GetUrlPath(const QString& url) {
    const QString text = withoutScheme(url);
    const qsizetype slash = text.indexOf(u'/');
    return slash < 0 ? QString() : text.mid(slash + 1);
}

std::optional<HostAndPort> SplitHostAndPort(const QString& host) {
    HostAndPort result;
    QString rest;
    if (host.startsWith(u'[')) {
        // A literal IPv6 address keeps its colons inside the brackets.
        const qsizetype close = host.indexOf(u']');
        if (close < 0) return std::nullopt;
        result.name = host.mid(1, close - 1);
        rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':')) return std::nullopt;
    } else {
        const qsizetype colon = host.indexOf(u':');
        result.name = colon < 0 ? host : host.left(colon);
        rest = colon < 0 ? QString() : host.mid(colon);
    }
    if (result.name.isEmpty()) return std::nullopt;
    if (!rest.isEmpty()) {
        const std::optional<quint16> port = parsePort(rest.mid(1));
        if (!port) return std::nullopt;
        result.port = *port;
    }
    return result;
}
