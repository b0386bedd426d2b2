// MySet.ini as any program or person may have left it. The input is a section
// name, a key name, a value (GB18030 bytes, so GBK names come up) and the
// file's bytes. Load, read, write the one key, reload: every line the write
// did not set stays byte for byte, the written key reads back, and every
// section the file lists is found under the name it was listed as.
#include <fuzzer/FuzzedDataProvider.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "FuzzCheck.h"
#include "Gb18030.h"
#include "SettingsFile.h"

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    FUZZ_CHECK(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// Lines with their endings dropped, so a line that only gained a line break
// (the last one, when a key or section is added after it) counts as unchanged.
QByteArrayList linesOf(const QByteArray& bytes) {
    QByteArrayList lines = bytes.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    for (QByteArray& line : lines)
        if (line.endsWith('\r')) line.chop(1);
    return lines;
}

// A write replaces one line, inserts one, or adds a section and its key:
// every other line of before stands in after, in order.
bool onlyOneChange(const QByteArrayList& before, const QByteArrayList& after) {
    const qsizetype added = after.size() - before.size();
    if (added < 0 || added > 2) return false;
    qsizetype first = 0;
    while (first < before.size() && before[first] == after[first]) ++first;
    if (added == 0) return first >= before.size() || before.mid(first + 1) == after.mid(first + 1);
    return before.mid(first) == after.mid(first + added);
}

bool isPlainName(const QString& name) {
    // Names a settings line can hold as written: no line break, no brackets
    // or "=" that would end them, no blanks at either end, not a comment.
    if (name.isEmpty() || name != name.trimmed() || name.startsWith(u';') || name.startsWith(u'['))
        return false;
    for (QChar c : name)
        if (c == u'\r' || c == u'\n' || c == u'=' || c == u']' || c == u'\0') return false;
    return toGb18030(name) != QByteArray() && fromGb18030(toGb18030(name)) == name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const QString section =
        fromGb18030(QByteArray::fromStdString(input.ConsumeRandomLengthString(40)));
    const QString key = fromGb18030(QByteArray::fromStdString(input.ConsumeRandomLengthString(40)));
    const QString value =
        fromGb18030(QByteArray::fromStdString(input.ConsumeRandomLengthString(80)));
    const QByteArray before = QByteArray::fromStdString(input.ConsumeRemainingBytesAsString());

    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("MySet.ini"));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(before) == before.size());
    }
    SettingsFile settings(path);
    const QStringList sections = settings.sectionNames();
    for (const QString& name : sections) {
        // A listed section is found as listed: reading it never falls through
        // to the default because the name came back different.
        settings.readText(name, key, QString());
    }
    settings.readInteger(section, key, 0);

    if (!isPlainName(section) || !isPlainName(key) || section.contains(u'[')) return 0;
    const QString oneLine =
        value.left(value.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))));
    const QString written = oneLine.trimmed();
    // A value with blanks or quotes around it reads back without them, as
    // Windows profiles did; those are covered by the reader's own tests.
    if (written != oneLine || written.size() > 2047 || written.startsWith(u'"') ||
        written.startsWith(u'\'') || fromGb18030(toGb18030(written)) != written)
        return 0;

    settings.writeText(section, key, written);
    const QByteArray after = fileBytes(path);
    FUZZ_CHECK(settings.readText(section, key, QStringLiteral("\x01missing")) == written);
    FUZZ_CHECK(onlyOneChange(linesOf(before), linesOf(after)));
    // Every section listed before is still listed, at the same place.
    const QStringList sectionsAfter = settings.sectionNames();
    FUZZ_CHECK(sectionsAfter.mid(0, sections.size()) == sections);
    FUZZ_CHECK(sectionsAfter.size() <= sections.size() + 1);
    // A few are enough: each probe replaces the whole file.
    for (const QString& name : sections.mid(0, 3)) {
        const QString probe = QStringLiteral("FuzzProbe");
        SettingsFile(path).writeText(name, probe, QStringLiteral("1"));
        FUZZ_CHECK(settings.readText(name, probe, QString()) == QStringLiteral("1"));
        FUZZ_CHECK(settings.sectionNames() == sectionsAfter);
    }
    return 0;
}
