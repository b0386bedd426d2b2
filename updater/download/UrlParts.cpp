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
