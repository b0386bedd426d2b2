/*
 * Builds path-style S3 URLs from a target's endpoint, bucket and key. Each UTF-8 byte outside the
 * unreserved set is percent-encoded, so the path matches the signature's canonical form.
 */
#include "S3Addresses.h"

namespace {

bool Unreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

QByteArray EndpointAndBucket(const SecondCopyTarget& target) {
    // The bucket is encoded with slashes escaped, so a '/' in it becomes %2F rather than a path
    // step.
    return target.endpoint.toUtf8() + '/' + S3Encoded(target.bucket, false);
}

QByteArray WithQuery(QByteArray url, const QByteArray& sortedQuery) {
    if (!sortedQuery.isEmpty()) url += '?' + sortedQuery;
    return url;
}

}  // namespace

QByteArray S3Encoded(const QString& text, bool keepSlash) {
    static const char kHex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char c : text.toUtf8()) {
        if (Unreserved(c) || (keepSlash && c == '/')) {
            encoded += c;
        } else {
            // Casting to unsigned keeps bytes above 0x7F positive for the shifts; é, in UTF-8 C3
            // A9, becomes %C3%A9.
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

QString S3Key(const SecondCopyTarget& target, const QString& name) {
    return target.path + name;
}

QByteArray S3BucketUrl(const SecondCopyTarget& target, const QByteArray& sortedQuery) {
    return WithQuery(EndpointAndBucket(target), sortedQuery);
}

QByteArray S3ObjectUrl(const SecondCopyTarget& target, const QString& key,
                       const QByteArray& sortedQuery) {
    return WithQuery(EndpointAndBucket(target) + '/' + S3Encoded(key, true), sortedQuery);
}
