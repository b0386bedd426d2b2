// The S3 rules that need no service: how keys are written in the signed path,
// how large the parts are, and what each refusal says.
#include <gtest/gtest.h>

#include <QXmlStreamReader>

#include "QtPrinters.h"
#include "S3Addresses.h"
#include "S3Refusal.h"
#include "S3TestTargets.h"
#include "S3Upload.h"
#include "S3Xml.h"

namespace {

// Each key is written as UTF-8 and percent-encoded byte by byte with uppercase hex. Letters,
// digits, '-', '_', '.' and '~' stay as they are, and so does '/' when the second argument is
// true. Everything else is escaped, including '+', '%' and "(!*')". A character of three UTF-8
// bytes therefore becomes three escapes.
TEST(S3AddressesTest, KeysAreEncodedByteByByteLeavingOnlyTheUnreservedAndFolderSlashes) {
    const struct {
        const char* key;
        const char* encoded;
    } cases[] = {
        {"nightly/DB_2026-01-01.bak~", "nightly/DB_2026-01-01.bak~"},
        {"a b+c", "a%20b%2Bc"},
        {"库/x", "%E5%BA%93/x"},
        {"q?=&#%", "q%3F%3D%26%23%25"},
        {"(!*')", "%28%21%2A%27%29"},
    };
    // The raw key is streamed after the check so that a failing row names itself.
    for (const auto& row : cases)
        EXPECT_EQ(S3Encoded(QString::fromUtf8(row.key), true), QByteArray(row.encoded)) << row.key;
    // With the second argument false, the slash is escaped like any other reserved byte: "a/b"
    // becomes "a%2Fb".
    EXPECT_EQ(S3Encoded(QStringLiteral("a/b"), false), QByteArray("a%2Fb"));
}

// Addresses put the bucket and the target's folder as path segments after the endpoint, not in the
// host name. The query text is appended after '?' exactly as given.
TEST(S3AddressesTest, ObjectAddressesArePathStyleUnderTheEndpoint) {
    // The endpoint as the settings may write it, with a slash at its end.
    const SecondCopyTarget target = S3TargetAt(QStringLiteral("http://127.0.0.1:9000/"));
    // The endpoint's trailing slash is not doubled. The folder "nightly/" comes before the name,
    // and only the space in the name is escaped.
    EXPECT_EQ(S3ObjectUrl(target, S3Key(target, QStringLiteral("x y.bak")), "uploads="),
              QByteArray("http://127.0.0.1:9000/dormivo-copies/nightly/x%20y.bak?uploads="));
    EXPECT_EQ(S3BucketUrl(target), QByteArray("http://127.0.0.1:9000/dormivo-copies"));
}

// Each row pairs a file size with the part size it must get, in whole MiB.
TEST(S3AddressesTest, PartsAreEightMiBUntilTheFileNeedsMoreThanTenThousand) {
    const struct {
        qint64 fileSize;
        qint64 partBytes;
    } cases[] = {
        {0, 8 * kMiB},
        {20 * kMiB, 8 * kMiB},
        {10000 * 8 * kMiB, 8 * kMiB},
        {10000 * 8 * kMiB + 1, 9 * kMiB},
        {qint64(500) << 30, 52 * kMiB},
    };
    // For 10000 × 8 MiB + 1 bytes, 8 MiB would need 10001 parts, but 9 MiB needs 8889. For 500 GiB
    // (512000 MiB), 51 MiB would need 10040 parts and 52 MiB needs 9847, so the smallest whole MiB
    // that fits is chosen.
    for (const auto& row : cases) {
        EXPECT_EQ(S3PartBytes(row.fileSize), row.partBytes) << row.fileSize;
        // (size + part − 1) / part is the ceiling of the number of parts. An empty file gives 0
        // parts, which is still within the bound.
        EXPECT_LE((row.fileSize + row.partBytes - 1) / row.partBytes, kS3MostParts);
    }
}

// The reason is picked by the service's code first, then by the status. EntityTooLarge at 400 and
// QuotaExceeded at 403 both read as a full disk, as 507 does. A body with no readable code leaves
// only the status in the parentheses.
TEST(S3AddressesTest, EachRefusalSaysItsCauseInChineseWithTheServicesCode) {
    const SecondCopyTarget target = S3TargetAt(QStringLiteral("http://127.0.0.1:9000"));
    // Builds an S3 error document whose Code varies and whose Message is fixed, so every expected
    // reason can quote the same message.
    const auto error = [](const char* code) {
        return QByteArray("<?xml version=\"1.0\"?><Error><Code>") + code +
               "</Code><Message>said by the service</Message><RequestId>1</RequestId></Error>";
    };
    const struct {
        long status;
        QByteArray body;
        const char* reason;
    } cases[] = {
        {403, error("InvalidAccessKeyId"),
         "S3 拒绝了凭据（HTTP 403，InvalidAccessKeyId：said by the service）：请检查 "
         "SecondCopyS3.ini 中的 access_key_id 和 secret_access_key"},
        {403, error("SignatureDoesNotMatch"),
         "S3 拒绝了凭据（HTTP 403，SignatureDoesNotMatch：said by the service）：请检查 "
         "SecondCopyS3.ini 中的 access_key_id 和 secret_access_key"},
        {404, error("NoSuchBucket"),
         "存储桶 dormivo-copies 不存在（HTTP 404，NoSuchBucket：said by the service）：请检查第二份"
         "备份的位置或先在服务上建好它"},
        {403, error("AccessDenied"),
         "S3 拒绝访问存储桶 dormivo-copies（HTTP 403，AccessDenied：said by the service）：这组凭据"
         "没有读写它的权限"},
        {403, error("RequestTimeTooSkewed"),
         "本机时钟与 S3 服务的时间相差太多（HTTP 403，RequestTimeTooSkewed：said by the service）："
         "请校准本机时钟（如启用 systemd-timesyncd）"},
        {400, error("EntityTooLarge"),
         "第二份备份位置 s3://dormivo-copies/nightly 磁盘已满（HTTP 400，EntityTooLarge：said by "
         "the service）"},
        {403, error("QuotaExceeded"),
         "第二份备份位置 s3://dormivo-copies/nightly 磁盘已满（HTTP 403，QuotaExceeded：said by "
         "the service）"},
        {507, error("InsufficientStorage"),
         "第二份备份位置 s3://dormivo-copies/nightly 磁盘已满（HTTP 507，InsufficientStorage：said "
         "by the service）"},
        {507, QByteArray(), "第二份备份位置 s3://dormivo-copies/nightly 磁盘已满（HTTP 507）"},
        {400, error("InvalidPart"),
         "S3 服务拒绝了请求（HTTP 400，InvalidPart：said by the service）"},
        {503, error("SlowDown"), "S3 服务内部出错（HTTP 503，SlowDown：said by the service）"},
        {502, QByteArray("<html>Bad Gateway</html>"), "S3 服务内部出错（HTTP 502）"},
    };
    // The body is streamed on failure so that the row is identifiable.
    for (const auto& row : cases)
        EXPECT_EQ(S3RefusalReason(target, row.status, row.body), QString::fromUtf8(row.reason))
            << row.body.toStdString();
}

// Parsing a listing page strips the requested prefix from each Key, decodes XML entities, and
// keeps the continuation token verbatim.
TEST(S3AddressesTest, AListingPageGivesNamesWithoutThePrefixAndTheNextToken) {
    const QByteArray page =
        "<ListBucketResult><Name>b</Name><Prefix>p/</Prefix><IsTruncated>true</IsTruncated>"
        "<Contents><Key>p/a.bak</Key><Size>12</Size></Contents>"
        "<Contents><Key>p/&lt;b&gt; &amp;.bak</Key><Size>3</Size></Contents>"
        "<NextContinuationToken>next+1/=</NextContinuationToken></ListBucketResult>";
    // The prefix is passed separately, because the page's own Prefix element is not what the names
    // are cut by.
    const Result<S3ListPage> parsed = ParseS3ListPage(page, QStringLiteral("p/"));
    ASSERT_TRUE(parsed.ok()) << parsed.reason().toStdString();
    // The Name and Prefix elements add no items; only Contents entries do.
    ASSERT_EQ(parsed.value().items.size(), 2);
    EXPECT_EQ(parsed.value().items[0].name, QStringLiteral("a.bak"));
    EXPECT_EQ(parsed.value().items[0].size, 12);
    // "&lt;b&gt; &amp;" is read back as "<b> &", so names are stored unescaped.
    EXPECT_EQ(parsed.value().items[1].name, QStringLiteral("<b> &.bak"));
    // The '+', '/' and '=' in the token are not altered, so it can be sent back as the service
    // gave it.
    EXPECT_EQ(parsed.value().nextToken, QStringLiteral("next+1/="));

    // A truncated page without a token would list for ever; a cut answer is not a listing.
    EXPECT_FALSE(
        ParseS3ListPage("<ListBucketResult><IsTruncated>true</IsTruncated></ListBucketResult>",
                        QStringLiteral("p/"))
            .ok());
    // Unfinished XML is refused rather than read as a shorter listing.
    EXPECT_FALSE(
        ParseS3ListPage("<ListBucketResult><Contents><Key>p/a", QStringLiteral("p/")).ok());
    // An Error document is not a ListBucketResult and is refused as well.
    EXPECT_FALSE(ParseS3ListPage("<Error><Code>X</Code></Error>", QStringLiteral("p/")).ok());
}

// The completion body pairs each ETag with its part number, counting from 1 in the order given.
TEST(S3AddressesTest, TheCompletionNamesEachPartsETagInOrder) {
    // The ETags keep their surrounding quotes, which are part of the value the service returned.
    QXmlStreamReader reader(S3CompletionXml({"\"e1\"", "\"e2\""}));
    QStringList read;
    // Only PartNumber and ETag texts are collected, so the check sees their order and not the
    // surrounding elements.
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            (reader.name() == QLatin1String("PartNumber") ||
             reader.name() == QLatin1String("ETag")))
            read << reader.readElementText();
    }
    EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
    // Interleaved as number then tag: part 1 is "e1" and part 2 is "e2".
    EXPECT_EQ(read, (QStringList{"1", "\"e1\"", "2", "\"e2\""}));
}

}  // namespace
