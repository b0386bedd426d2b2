#include "HttpRequests.h"

#include <algorithm>

namespace {
constexpr char kUserAgent[] =
    "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; .NET CLR 1.0.3705)\r\n";
}

QByteArray HeadRequest(const QString& path, const QString& host) {
    return "HEAD /" + path.toUtf8() + " HTTP/1.1\r\n" +
           "Pragma: no-cache\r\n"
           "Cache-Control: no-cache\r\n" +
           kUserAgent + "Host: " + host.toUtf8() + "\r\n\r\n";
}

QByteArray RangedGetRequest(const QString& path, const QString& host, qint64 offset) {
    return "GET /" + path.toUtf8() + " HTTP/1.1\r\n" +
           "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n" + kUserAgent +
           "RANGE: bytes=" + QByteArray::number(offset) + "-\r\n" + "Host: " + host.toUtf8() +
           "\r\n\r\n";
}

bool FitsInRequestLine(const QString& text) {
    return std::none_of(text.begin(), text.end(),
                        [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}
