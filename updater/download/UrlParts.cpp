#include "UrlParts.h"

namespace {

bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20 || c.unicode() == 0x7f;
}

// Leading and trailing blanks and control characters dropped, then an
// "http://" prefix in any case of letters.
QString withoutScheme(const QString& url) {
    qsizetype first = 0;
    qsizetype last = url.size();
    while (first < last && isBlankOrControl(url[first])) ++first;
    while (last > first && isBlankOrControl(url[last - 1])) --last;
    QString text = url.mid(first, last - first);
    if (text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)) text.remove(0, 7);
    return text;
}

std::optional<quint16> parsePort(const QString& digits) {
    if (digits.isEmpty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (QChar c : digits) {
        if (c < u'0' || c > u'9') return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return static_cast<quint16>(port);
}

}  // namespace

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
