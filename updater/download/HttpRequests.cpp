/*
 * Builds the header lines of a download's HEAD and open-ended ranged GET, plus the path encoding
 * and the control-character check applied to an address before either is sent.
 */
#include "HttpRequests.h"

#include "TextRules.h"

namespace {
constexpr char kUserAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)";
}

// Each non-ASCII character is encoded through its UTF-8 bytes; a space, for example, becomes %20,
// while "/" stays so the folders remain apart.
QByteArray PercentEncodedPath(const QString& path) {
    // Qt's own encoder keeps exactly the unreserved set and the exclusions.
    return path.toUtf8().toPercentEncoding("/");
}

QList<QByteArray> HeadRequestHeaders(const QString& host) {
    return {"Host: " + host.toUtf8(), "Pragma: no-cache", "Cache-Control: no-cache", kUserAgent};
}

QList<QByteArray> RangedGetRequestHeaders(const QString& host, qint64 offset,
                                          const QByteArray& ifRange) {
    QList<QByteArray> headers{"Host: " + host.toUtf8(),
                              "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*",
                              kUserAgent, "RANGE: bytes=" + QByteArray::number(offset) + "-"};
    // Without a validator the header is left out, and the range is then asked for whatever version
    // the server holds.
    if (!ifRange.isEmpty()) headers.append("If-Range: " + ifRange);
    return headers;
}

bool FitsInRequestLine(const QString& text) {
    return !hasControlCharacter(QStringView(text));
}
