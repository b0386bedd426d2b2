/*
 * Lists a manifest's section names. Each line is trimmed of blanks, and a line starting with '['
 * names a section. The name is decoded from GB18030, and only the first of names equal when case
 * is ignored is kept.
 */
#include "ManifestSections.h"

#include "Gb18030.h"

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray trimmedLine(QByteArray bytes) {
    while (!bytes.isEmpty() && isBlank(bytes.front())) bytes.remove(0, 1);
    while (!bytes.isEmpty() && isBlank(bytes.back())) bytes.chop(1);
    return bytes;
}

}  // namespace

QStringList ManifestSectionNames(const QByteArray& manifest) {
    QStringList names;
    for (const QByteArray& raw : manifest.split('\n')) {
        const QByteArray line = trimmedLine(raw);
        if (!line.startsWith('[')) continue;
        const qsizetype close = line.indexOf(']');
        // "[abc]" gives "abc", "[ a ]" gives "a", and a line with no ']' takes the rest of the
        // line: "[abc" gives "abc".
        const QString name = fromGb18030(trimmedLine(line.mid(1, close < 0 ? -1 : close - 1)));
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
    }
    return names;
}
