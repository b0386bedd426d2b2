/*
 * Reads and writes the small XML documents of S3's API with Qt's stream reader and writer: error
 * answers, a new multipart upload's id, one ListObjectsV2 page, and the completion list of part
 * ETags. TopLevelTexts serves the first two by collecting the text of the root's direct children.
 * The list parser walks Contents entries and strips the target's prefix from each key. It also
 * checks that a truncated page carries a continuation token.
 */
#include "S3Xml.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

// The text of the named elements directly inside the document's root, the
// first of each; the root's name goes in root.
QHash<QString, QString> TopLevelTexts(QXmlStreamReader& reader, QString* root) {
    QHash<QString, QString> texts;
    // Empty or unparsable input gives no root name and an empty map, which callers read as no
    // error code or no upload id.
    if (!reader.readNextStartElement()) return texts;
    if (root) *root = reader.name().toString();
    while (reader.readNextStartElement()) {
        const QString name = reader.name().toString();
        // IncludeChildElements folds nested children into the text, and reading the element leaves
        // the reader at its end, so the loop moves to the next sibling.
        const QString text = reader.readElementText(QXmlStreamReader::IncludeChildElements);
        if (!texts.contains(name)) texts.insert(name, text);
    }
    return texts;
}

}  // namespace

S3ServiceError ParseS3Error(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    QString root;
    const QHash<QString, QString> texts = TopLevelTexts(reader, &root);
    // A 2xx body such as a completion result has another root and so yields an empty code.
    if (root != QLatin1String("Error")) return {};
    return {texts.value(QStringLiteral("Code")).trimmed(),
            texts.value(QStringLiteral("Message")).trimmed()};
}

QString ParseS3UploadId(const QByteArray& xml) {
    QXmlStreamReader reader(xml);
    return TopLevelTexts(reader, nullptr).value(QStringLiteral("UploadId")).trimmed();
}

Result<S3ListPage> ParseS3ListPage(const QByteArray& xml, const QString& prefix) {
    S3ListPage page;
    bool truncated = false;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("ListBucketResult"))
        return Failure(QStringLiteral("S3 服务的列表回答无法识别"));
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Contents")) {
            QString key;
            // A missing or non-numeric Size stays -1.
            qint64 size = -1;
            while (reader.readNextStartElement()) {
                if (reader.name() == QLatin1String("Key")) {
                    key = reader.readElementText();
                } else if (reader.name() == QLatin1String("Size")) {
                    bool number = false;
                    size = reader.readElementText().trimmed().toLongLong(&number);
                    if (!number) size = -1;
                } else {
                    reader.skipCurrentElement();
                }
            }
            // The service keeps to the prefix asked for; a key outside it is
            // not one of this target's copies.
            if (key.startsWith(prefix) && key.size() > prefix.size())
                page.items.append({key.mid(prefix.size()), size});
        } else if (reader.name() == QLatin1String("IsTruncated")) {
            truncated = reader.readElementText().trimmed() == QLatin1String("true");
        } else if (reader.name() == QLatin1String("NextContinuationToken")) {
            page.nextToken = reader.readElementText();
        } else {
            reader.skipCurrentElement();
        }
    }
    if (reader.hasError())
        return Failure(QStringLiteral("S3 服务的列表回答不完整：%1").arg(reader.errorString()));
    // Without a token, a truncated page would end the listing early and leave keys out.
    if (truncated && page.nextToken.isEmpty())
        return Failure(QStringLiteral("S3 服务的列表未完，却没有给出下一页的标记"));
    // Any token on a final page is dropped, so the caller's loop stops.
    if (!truncated) page.nextToken.clear();
    return page;
}

QByteArray S3CompletionXml(const QList<QByteArray>& partEtags) {
    QByteArray xml;
    QXmlStreamWriter writer(&xml);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("CompleteMultipartUpload"));
    // The default namespace is written on the root, so every child element inherits it.
    writer.writeDefaultNamespace(QStringLiteral("http://s3.amazonaws.com/doc/2006-03-01/"));
    for (qsizetype i = 0; i < partEtags.size(); ++i) {
        writer.writeStartElement(QStringLiteral("Part"));
        // Parts are numbered from 1 in list order, matching the partNumber each was sent under.
        writer.writeTextElement(QStringLiteral("PartNumber"), QString::number(i + 1));
        writer.writeTextElement(QStringLiteral("ETag"), QString::fromLatin1(partEtags[i]));
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}
