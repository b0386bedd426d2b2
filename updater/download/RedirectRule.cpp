/*
 * Decides whether a redirect is followed by comparing normalised addresses: the encryption rule is
 * checked first, then every visited address for a loop, then the hop count.
 */
#include "RedirectRule.h"

#include <QUrl>

namespace {

bool isHttps(const QUrl& url) {
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
}

bool sameHostAndPort(const QUrl& a, const QUrl& b) {
    // port(80) yields 80 when no port is written, so a plain http address with or without ":80"
    // counts as the same port.
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

// Addresses compared as the server would read them: scheme and host in any
// case, the port written or implied.
QUrl normalised(const QByteArray& address) {
    QUrl url = QUrl::fromEncoded(address.trimmed());
    url.setScheme(url.scheme().toLower());
    url.setHost(url.host().toLower());
    if (url.port() == (isHttps(url) ? 443 : 80)) url.setPort(-1);
    return url;
}

}  // namespace

RedirectVerdict JudgeRedirect(const QByteArray& from, const QByteArray& to,
                              const QList<QByteArray>& visited, int mostRedirects) {
    const QUrl target = normalised(to);
    const QUrl source = normalised(from);
    if (!isHttps(target)) {
        const bool plainOnSameServer = target.scheme() == QLatin1String("http") &&
                                       !isHttps(source) && sameHostAndPort(source, target);
        if (!plainOnSameServer) return RedirectVerdict::Insecure;
    }
    for (const QByteArray& earlier : visited)
        if (normalised(earlier) == target) return RedirectVerdict::Loop;
    // visited includes the first address: with mostRedirects 5, a list of 5 lets a fifth hop
    // through and a list of 6 refuses the sixth.
    if (visited.size() > mostRedirects) return RedirectVerdict::TooMany;
    return RedirectVerdict::Follow;
}
