/*
 * Lists a target's prefix page by page over one connection, building each page's query with its
 * parameters in sorted order. Items from every page are gathered until a page comes back without a
 * continuation token.
 */
#include "S3Listing.h"

#include "S3Addresses.h"
#include "S3Connection.h"
#include "S3Refusal.h"
#include "S3Xml.h"

namespace {

// The query of one page, its parameters sorted by name as the signature has them.
QByteArray PageQuery(const SecondCopyTarget& target, const QString& token, int pageKeys) {
    QByteArray query;
    if (!token.isEmpty()) query += "continuation-token=" + S3Encoded(token, false) + '&';
    // Parameters stay in name order (continuation-token, delimiter, list-type, max-keys, prefix),
    // since libcurl signs the query as written; %2F is the delimiter '/' encoded.
    query += "delimiter=%2F&list-type=2&";
    if (pageKeys > 0) query += "max-keys=" + QByteArray::number(pageKeys) + '&';
    query += "prefix=" + S3Encoded(target.path, false);
    return query;
}

}  // namespace

Result<QList<SecondCopyItem>> ListS3Objects(const SecondCopyTarget& target,
                                            const SecondCopyAccess& access, int pageKeys) {
    S3Connection connection(target, access, nullptr);
    QList<SecondCopyItem> items;
    QString token;
    do {
        S3Request request;
        request.url = S3BucketUrl(target, PageQuery(target, token, pageKeys));
        const Result<S3Answer> answer = connection.perform(request);
        // A failure here means no answer arrived; a refusal is turned into its reason just below.
        if (!answer.ok()) return answer.outcome();
        if (!answer.value().succeeded())
            return Failure(S3RefusalReason(target, answer.value().status, answer.value().body));
        const Result<S3ListPage> page = ParseS3ListPage(answer.value().body, target.path);
        if (!page.ok()) return page.outcome();
        items += page.value().items;
        token = page.value().nextToken;
    } while (!token.isEmpty());
    return items;
}
