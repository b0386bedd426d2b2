#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include "SecondCopyStore.h"

// The XML the S3 service answers with, and the one it is sent to complete a
// multipart upload.

// <Error><Code>…</Code><Message>…</Message></Error>; both empty when the
// answer is not such a document (a proxy's page, an empty body).
struct S3ServiceError {
    QString code;
    QString message;
};
S3ServiceError ParseS3Error(const QByteArray& xml);

// The <UploadId> of an InitiateMultipartUploadResult; empty when missing.
QString ParseS3UploadId(const QByteArray& xml);

// One page of a ListObjectsV2 answer: the objects directly under prefix, their
// names without it, and the token of the next page (empty on the last).
struct S3ListPage {
    QList<SecondCopyItem> items;
    QString nextToken;
};
Result<S3ListPage> ParseS3ListPage(const QByteArray& xml, const QString& prefix);

// The CompleteMultipartUpload document naming each part's ETag, parts
// numbered from 1 in order.
QByteArray S3CompletionXml(const QList<QByteArray>& partEtags);
