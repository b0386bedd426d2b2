/*
 * Splits "name", "name:port" or "[IPv6]:port" into a name and an optional port in 1 to 65535. An
 * empty name, an unclosed bracket, text after the bracket other than a port, or a bad port all
 * give nullopt; "[::1]:8080" gives name "::1" and port 8080.
 */
#include "HostAndPort.h"

#include "TextRules.h"

namespace {

std::optional<quint16> parsePort(const QString& digits) {
    const std::optional<qint64> port = parseBoundedDecimal(QStringView(digits), 65535);
    if (!port || *port < 1) return std::nullopt;
    return static_cast<quint16>(*port);
}

}  // namespace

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
        // The first colon splits, so in "a:b:c" the digits handed on are "b:c".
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
