#include "SettingsFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "FileReplace.h"
#include "Gb18030.h"

namespace {

constexpr int kMaxValueLength = 2047;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

QByteArray trimmed(QByteArray bytes) {
    while (!bytes.isEmpty() && isBlank(bytes.front())) bytes.remove(0, 1);
    while (!bytes.isEmpty() && isBlank(bytes.back())) bytes.chop(1);
    return bytes;
}

// One line of the file as far as names go; the raw bytes stay untouched.
struct LineView {
    enum Kind { Other, Section, Key } kind = Other;
    QByteArray name;   // section or key name, trimmed
    QByteArray value;  // key value, trimmed
};

LineView classify(const QByteArray& raw) {
    const QByteArray line = trimmed(raw);
    LineView view;
    if (line.startsWith('[')) {
        const qsizetype close = line.indexOf(']');
        view.kind = LineView::Section;
        view.name = trimmed(line.mid(1, close < 0 ? -1 : close - 1));
    } else if (!line.startsWith(';')) {
        const qsizetype equals = line.indexOf('=');
        if (equals >= 0) {
            view.kind = LineView::Key;
            view.name = trimmed(line.left(equals));
            view.value = trimmed(line.mid(equals + 1));
        }
    }
    return view;
}

bool sameName(const QByteArray& stored, const QString& wanted) {
    return fromGb18030(stored).compare(wanted.trimmed(), Qt::CaseInsensitive) == 0;
}

// Where a section and a key stand in the list of lines.
struct Location {
    std::optional<qsizetype> section;  // index of the header line
    qsizetype sectionEnd = 0;          // index after the last line of the section
    qsizetype lastContent = -1;        // last non-blank line of the section
    std::optional<qsizetype> key;
};

Location locate(const QByteArrayList& lines, const QString& section, const QString& key) {
    Location where;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineView view = classify(lines[i]);
        if (!where.section) {
            if (view.kind == LineView::Section && sameName(view.name, section)) {
                where.section = i;
                where.lastContent = i;
                where.sectionEnd = i + 1;
            }
            continue;
        }
        if (view.kind == LineView::Section) break;  // the first section of a name counts
        where.sectionEnd = i + 1;
        if (!trimmed(lines[i]).isEmpty()) where.lastContent = i;
        if (!where.key && view.kind == LineView::Key && sameName(view.name, key)) where.key = i;
    }
    return where;
}

QString valueText(QByteArray value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    return fromGb18030(value).left(kMaxValueLength);
}

bool parseDigits(QStringView digits, int base, quint64 limit, quint64* value) {
    if (digits.isEmpty()) return false;
    quint64 result = 0;
    for (QChar c : digits) {
        const int digit = c.isDigit() ? c.unicode() - '0'
                          : (base == 16 && c.toLower() >= 'a' && c.toLower() <= 'f')
                              ? c.toLower().unicode() - 'a' + 10
                              : -1;
        if (digit < 0 || digit >= base) return false;
        result = result * quint64(base) + quint64(digit);
        if (result > limit) return false;
    }
    *value = result;
    return true;
}

}  // namespace

SettingsWriteError::SettingsWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("Unable to write to %1").arg(path).toUtf8().toStdString()) {
}

bool parseProfileInteger(const QString& text, int* value) {
    QStringView rest(text);
    // A text longer than two characters that starts with 0x is hexadecimal.
    const bool zeroX = rest.size() > 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X');
    if (zeroX) {
        quint64 bits = 0;
        if (!parseDigits(rest.mid(2), 16, 0xFFFFFFFFu, &bits)) return false;
        *value = int(qint32(quint32(bits)));
        return true;
    }
    while (!rest.isEmpty() && rest.front() == ' ') rest = rest.mid(1);
    bool negative = false;
    if (!rest.isEmpty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest = rest.mid(1);
    }
    if (!rest.isEmpty() && rest.front() == '$') {
        quint64 bits = 0;
        if (!parseDigits(rest.mid(1), 16, 0xFFFFFFFFu, &bits)) return false;
        const qint32 signedBits = qint32(quint32(bits));
        *value = negative ? int(-qint64(signedBits)) : int(signedBits);
        return true;
    }
    quint64 magnitude = 0;
    if (!parseDigits(rest, 10, negative ? 2147483648ull : 2147483647ull, &magnitude)) return false;
    *value = negative ? int(-qint64(magnitude)) : int(magnitude);
    return true;
}

SettingsFile::SettingsFile(const QString& path)
    : path_(QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {}

QString SettingsFile::pathInFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/MySet.ini"));
}

QByteArrayList SettingsFile::readLines() const {
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = file.readAll();
    if (bytes.isEmpty()) return {};
    // Each line keeps its own ending so an unchanged line is written back as it was.
    QByteArrayList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        lines.append(bytes.mid(start, end - start));
        start = end;
    }
    return lines;
}

QString SettingsFile::readText(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    const QByteArrayList lines = readLines();
    const Location where = locate(lines, section, key);
    if (!where.key) return defaultValue;
    return valueText(classify(lines[*where.key]).value);
}

int SettingsFile::readInteger(const QString& section, const QString& key, int defaultValue) const {
    int value = 0;
    return parseProfileInteger(readText(section, key, QString()), &value) ? value : defaultValue;
}

QStringList SettingsFile::sectionNames() const {
    QStringList names;
    for (const QByteArray& line : readLines()) {
        const LineView view = classify(line);
        if (view.kind != LineView::Section) continue;
        const QString name = fromGb18030(view.name);
        if (!names.contains(name, Qt::CaseInsensitive)) names.append(name);
    }
    return names;
}

void SettingsFile::writeText(const QString& section, const QString& key, const QString& value) {
    QByteArrayList lines = readLines();
    const QByteArray newline =
        lines.isEmpty() || lines.first().endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    // A value is one line: whatever follows a line break (a pasted trailing
    // newline, or text meant to add keys and sections) is not written.
    const qsizetype lineBreak = value.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]")));
    const QByteArray entry = toGb18030(key.trimmed()) + '=' + toGb18030(value.left(lineBreak));
    const Location where = locate(lines, section, key);
    if (where.key) {
        const QByteArray& old = lines[*where.key];
        const QByteArray ending = old.endsWith("\r\n") ? "\r\n" : old.endsWith('\n') ? "\n" : "";
        lines[*where.key] = entry + ending;
    } else {
        if (!lines.isEmpty() && !lines.last().endsWith('\n')) lines.last().append(newline);
        if (where.section) {
            lines.insert(where.lastContent + 1, entry + newline);
        } else {
            lines.append('[' + toGb18030(section.trimmed()) + ']' + newline);
            lines.append(entry + newline);
        }
    }
    try {
        replaceFileWith(path_.toStdString(), lines.join().toStdString());
    } catch (const std::exception&) {
        throw SettingsWriteError(path_);
    }
}

void SettingsFile::writeInteger(const QString& section, const QString& key, int value) {
    writeText(section, key, QString::number(value));
}
