#pragma once

#include <QByteArray>
#include <QString>

#include "SecondCopyTarget.h"

// The path-style addresses of an S3 target: ENDPOINT/BUCKET/KEY?QUERY.
//
// libcurl signs the path and the query as they are written (it neither
// re-encodes nor sorts them), so they are written here the way the signature's
// canonical request has them: every byte but A-Z a-z 0-9 - . _ ~ encoded as
// %XX, and the query's parameters sorted by name, each with its "=".

// text in UTF-8 with every byte S3 does not leave as it is encoded; "/" is
// kept when keepSlash (a key's folders).
QByteArray S3Encoded(const QString& text, bool keepSlash);

// The key the target keeps name under: its prefix, then name.
QString S3Key(const SecondCopyTarget& target, const QString& name);

// ENDPOINT/BUCKET, and "?" + sortedQuery when that is not empty.
QByteArray S3BucketUrl(const SecondCopyTarget& target, const QByteArray& sortedQuery = {});

// ENDPOINT/BUCKET/KEY, and "?" + sortedQuery when that is not empty.
QByteArray S3ObjectUrl(const SecondCopyTarget& target, const QString& key,
                       const QByteArray& sortedQuery = {});
