#include "HttpRequests.h"

#include "TextRules.h"

namespace {
constexpr char kUserAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";
}

QByteArray PercentEncodedPath(const QString& path) {
    // Qt's own encoder keeps exactly the unreserved set and the exclusions.
    return path.toUtf8().toPercentEncoding("/");
}

QByteArray HeadRequest(const QString& path, const QString& host) {
    return "HEAD /" + PercentEncodedPath(path) + " HTTP/1.1\r\n" +
           "Pragma: no-cache\r\n"
           "Cache-Control: no-cache\r\n" +
           kUserAgent + "Host: " + host.toUtf8() + "\r\n\r\n";
}

QByteArray RangedGetRequest(const QString& path, const QString& host, qint64 offset,
                            const QByteArray& ifRange) {
    QByteArray request = "GET /" + PercentEncodedPath(path) + " HTTP/1.1\r\n" +
                         "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" +
                         kUserAgent + "RANGE: bytes=" + QByteArray::number(offset) + "-\r\n";
    if (!ifRange.isEmpty()) request += "If-Range: " + ifRange + "\r\n";
    return request + "Host: " + host.toUtf8() + "\r\n\r\n";
}

bool FitsInRequestLine(const QString& text) {
    return !hasControlCharacter(QStringView(text));
}
