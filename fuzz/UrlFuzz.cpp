// The update address split into host and path, the host into name and port,
// and the headers of the two requests built from them. Parts put back
// together split the same way again; the headers of parts that fit in a
// request line are exactly their own lines, so nothing from the address adds
// a header.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArrayList>

#include "FuzzCheck.h"
#include "HttpRequests.h"
#include "UrlParts.h"

namespace {

// Each header stays one line: nothing from the address breaks it apart.
void checkHeaderLines(const QList<QByteArray>& headers, qsizetype count) {
    FUZZ_CHECK(headers.size() == count);
    for (const QByteArray& header : headers)
        FUZZ_CHECK(!header.contains('\r') && !header.contains('\n') && !header.contains('\0'));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const qint64 offset =
        input.ConsumeIntegralInRange<qint64>(0, std::numeric_limits<qint64>::max());
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    const QString url = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    const QString host = GetUrlHost(url);
    const QString path = GetUrlPath(url);
    FUZZ_CHECK(!host.contains(u'/'));
    const QString again = QStringLiteral("http://") + host + u'/' + path;
    FUZZ_CHECK(GetUrlHost(again) == host);
    FUZZ_CHECK(GetUrlPath(again) == path);

    if (const std::optional<HostAndPort> split = SplitHostAndPort(host)) {
        FUZZ_CHECK(!split->name.isEmpty() && split->port >= 1);
        const QString name = split->name.contains(u':') || split->name.startsWith(u'[')
                                 ? u'[' + split->name + u']'
                                 : split->name;
        const std::optional<HostAndPort> rejoined =
            SplitHostAndPort(name + u':' + QString::number(split->port));
        FUZZ_CHECK(rejoined && rejoined->name == split->name && rejoined->port == split->port);
    }

    // The request path is percent-encoded: only unreserved characters, "/"
    // and %XX, and decoding gives back the path's UTF-8 bytes.
    const QByteArray encoded = PercentEncodedPath(path);
    for (char c : encoded)
        FUZZ_CHECK(
            QByteArrayView("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%")
                .contains(c));
    FUZZ_CHECK(QByteArray::fromPercentEncoding(encoded) == path.toUtf8());

    if (FitsInRequestLine(host)) {
        checkHeaderLines(HeadRequestHeaders(host), 4);
        checkHeaderLines(RangedGetRequestHeaders(host, offset), 4);
        FUZZ_CHECK(RangedGetRequestHeaders(host, offset)
                       .contains("RANGE: bytes=" + QByteArray::number(offset) + "-"));
    }
    return 0;
}
