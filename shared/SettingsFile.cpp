#include "SettingsFile.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <optional>

#include "FileReplace.h"
#include "Gb18030.h"
#include "LinkTarget.h"
#include "SettingsFileLock.h"
#include "SettingsFileSize.h"

namespace {

constexpr int kMaxValueLength = 2047;
// An editor that saves the file as UTF-8 may put this mark in front; it then
// declares the whole file UTF-8.
constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// Only the blanks a profile line can carry around names and values; an
// ideographic space inside a Chinese value is part of it.
QString trimmed(QStringView text) {
    while (!text.isEmpty() && isBlank(text.front())) text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back())) text.chop(1);
    return text.toString();
}

// One line of the file as far as names go, read from its decoded text so that
// no byte inside a two-byte character (81 5D holds a "]") splits it.
struct LineView {
    enum Kind { Other, Section, Key } kind = Other;
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed
};

LineView classify(const QString& text) {
    const QString line = trimmed(text);
    LineView view;
    if (line.startsWith(u'[')) {
        const qsizetype close = line.indexOf(u']');
        view.kind = LineView::Section;
        view.name = trimmed(QStringView(line).mid(1, close < 0 ? -1 : close - 1));
    } else if (!line.startsWith(u';')) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals >= 0) {
            view.kind = LineView::Key;
            view.name = trimmed(QStringView(line).left(equals));
            view.value = trimmed(QStringView(line).mid(equals + 1));
        }
    }
    return view;
}

bool sameName(const QString& stored, const QString& wanted) {
    return stored.compare(trimmed(wanted), Qt::CaseInsensitive) == 0;
}

// The file as read: each line's bytes with its own ending, so a line that is
// not written goes back exactly as it came, and its decoded text for the names.
struct ProfileText {
    bool tooLarge = false;  // read as empty; never replaced (SettingsFileSize.h)
    bool utf8 = false;
    QByteArrayList raw;
    QStringList text;

    QByteArray encode(const QString& text) const { return utf8 ? text.toUtf8() : toGb18030(text); }
    QByteArray bytes() const { return (utf8 ? QByteArray(kUtf8Mark) : QByteArray()) + raw.join(); }
};

ProfileText splitProfile(QByteArray bytes) {
    ProfileText file;
    file.utf8 = bytes.startsWith(kUtf8Mark);
    if (file.utf8) bytes.remove(0, qsizetype(sizeof kUtf8Mark) - 1);
    // A line feed is never part of a GB18030 or UTF-8 character, so splitting
    // the bytes at it cuts no character; a line is decoded on its own.
    constexpr auto kOnItsOwn = QStringConverter::Flag::Stateless;
    QStringDecoder decoder =
        file.utf8 ? QStringDecoder(QStringConverter::Utf8, kOnItsOwn) : gb18030Decoder(kOnItsOwn);
    qsizetype start = 0;
    while (start < bytes.size()) {
        const qsizetype newline = bytes.indexOf('\n', start);
        const qsizetype end = newline < 0 ? bytes.size() : newline + 1;
        file.raw.append(bytes.mid(start, end - start));
        // Decoded without its line break: a line that ends in half a character
        // would otherwise take the CR with it, and read differently once a
        // write adds a line break after it.
        QByteArrayView line(file.raw.last());
        if (line.endsWith('\n')) line.chop(1);
        if (line.endsWith('\r')) line.chop(1);
        file.text.append(decoder.decode(line));
        start = end;
    }
    return file;
}

// A missing or unreadable file reads as an empty one, and so does one too
// large to be ours.
ProfileText readProfile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    // Reads no more than one byte past the bound, whatever the file claims.
    const QByteArray bytes = file.read(kMaxSettingsFileBytes + 1);
    if (bytes.size() > kMaxSettingsFileBytes) {
        ProfileText tooLarge;
        tooLarge.tooLarge = true;
        return tooLarge;
    }
    return splitProfile(bytes);
}

// Where a section and a key stand in the list of lines.
struct Location {
    std::optional<qsizetype> section;  // index of the header line
    qsizetype lastContent = -1;        // last non-blank line of the section
    std::optional<qsizetype> key;
};

Location locate(const QStringList& lines, const QString& section, const QString& key) {
    Location where;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LineView view = classify(lines[i]);
        if (!where.section) {
            if (view.kind == LineView::Section && sameName(view.name, section)) {
                where.section = i;
                where.lastContent = i;
            }
            continue;
        }
        if (view.kind == LineView::Section) break;  // the first section of a name counts
        if (!trimmed(lines[i]).isEmpty()) where.lastContent = i;
        if (!where.key && view.kind == LineView::Key && sameName(view.name, key)) where.key = i;
    }
    return where;
}

// The value as stored, without one pair of enclosing quotes and before the cut.
QString storedValue(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

bool holdsStoredPassword(const ProfileText& file) {
    const Location where = locate(file.text, kQvPw.section.toString(), kQvPw.key.toString());
    return where.key && !storedValue(classify(file.text[*where.key]).value).isEmpty();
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
    : SettingsWriteError(Message{QStringLiteral("Unable to write to %1").arg(path)}) {}

SettingsWriteError::SettingsWriteError(const Message& message)
    : std::runtime_error(message.text.toUtf8().toStdString()) {}

SettingsBusyError::SettingsBusyError(const QString& path, std::chrono::milliseconds waited)
    : SettingsWriteError(Message{
          QStringLiteral("另一个程序正在保存设置文件 %1，等了 %2 秒仍未结束，这次没有保存。")
              .arg(path)
              .arg(waited.count() / 1000.0)}) {}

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
    : FPath(QDir::cleanPath(QFileInfo(path).absoluteFilePath())) {}

QString SettingsFile::pathInFolder(const QString& programFolder) {
    return QDir::cleanPath(programFolder + QStringLiteral("/MySet.ini"));
}

namespace {
QString ValueIn(const QStringList& lines, const QString& section, const QString& key,
                const QString& defaultValue) {
    const Location where = locate(lines, section, key);
    if (!where.key) return defaultValue;
    return storedValue(classify(lines[*where.key]).value).left(kMaxValueLength);
}
}  // namespace

int SettingsReader::readInteger(const QString& section, const QString& key,
                                int defaultValue) const {
    int value = 0;
    return parseProfileInteger(readText(section, key, QString()), &value) ? value : defaultValue;
}

QString SettingsReader::readText(const SettingsKey& key, const QString& defaultValue) const {
    return readText(key.section.toString(), key.key.toString(), defaultValue);
}

int SettingsReader::readInteger(const SettingsKey& key, int defaultValue) const {
    return readInteger(key.section.toString(), key.key.toString(), defaultValue);
}

QString SettingsFile::readText(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    return ValueIn(readProfile(FPath).text, section, key, defaultValue);
}

SettingsSnapshot::SettingsSnapshot(const SettingsFile& file)
    : FPath(file.fileName()), FLines(readProfile(FPath).text) {}

QString SettingsSnapshot::readText(const QString& section, const QString& key,
                                   const QString& defaultValue) const {
    return ValueIn(FLines, section, key, defaultValue);
}

QStringList SettingsFile::sectionNames() const {
    QStringList names;
    for (const QString& line : readProfile(FPath).text) {
        const LineView view = classify(line);
        if (view.kind != LineView::Section) continue;
        if (!names.contains(view.name, Qt::CaseInsensitive)) names.append(view.name);
    }
    return names;
}

void SettingsFile::writeText(const QString& section, const QString& key, const QString& value) {
    // The file itself, where a link points: replacing the link would leave
    // the file the other program folders share as it was.
    QString target = FPath;
    try {
        target = linkTarget(FPath);
    } catch (const std::exception&) {
        throw SettingsWriteError(FPath);
    }
    // From the read to the rename, so no other program's write falls between
    // (unless a lock held for a group of writes does that already).
    std::optional<SettingsFileLock> lock;
    if (!FHeldLock) {
        lock.emplace(FPath);
        if (lock->busy()) throw SettingsBusyError(target, kSettingsLockWait);
    }
    ProfileText file = readProfile(target);
    if (file.tooLarge) throw SettingsWriteError(target);
    QByteArrayList& lines = file.raw;
    const QByteArray newline =
        lines.isEmpty() || lines.first().endsWith("\r\n") ? QByteArray("\r\n") : QByteArray("\n");
    // A value is one line: whatever follows a line break (a pasted trailing
    // newline, or text meant to add keys and sections) is not written.
    const QString firstLine =
        value.left(value.indexOf(QRegularExpression(QStringLiteral("[\\r\\n]"))));
    const QByteArray entry = file.encode(trimmed(key) + u'=' + firstLine);
    const Location where = locate(file.text, section, key);
    if (where.key) {
        // Writing back the value a key already holds keeps its line as it is,
        // so bytes that do not decode (and the quotes and spacing) survive a
        // window that loads a value and saves it unchanged.
        if (storedValue(classify(file.text[*where.key]).value) != firstLine) {
            const QByteArray& old = lines[*where.key];
            const QByteArray ending = old.endsWith("\r\n") ? "\r\n"
                                      : old.endsWith('\n') ? "\n"
                                                           : "";
            lines[*where.key] = entry + ending;
        }
    } else {
        // A last line without its break gets one; one cut off between its CR
        // and LF (a copy or an editor stopped there) gets back the LF alone.
        if (!lines.isEmpty() && !lines.last().endsWith('\n'))
            lines.last().append(lines.last().endsWith('\r') ? QByteArray("\n") : newline);
        if (where.section) {
            lines.insert(where.lastContent + 1, entry + newline);
        } else {
            lines.append('[' + file.encode(trimmed(section)) + ']' + newline);
            lines.append(entry + newline);
        }
    }
    ReplaceModes modes;
    modes.newFileMode = 0600;
    // The password is enciphered with a key every copy of the tools holds, so
    // a file that keeps one must not stay readable by others, whichever
    // tool writes it and whatever it writes.
    const bool holdsPassword = holdsStoredPassword(splitProfile(file.bytes()));
    if (holdsPassword) modes.keptModeBits = 0600;
    const bool openBefore = openToOthers();
    try {
        replaceFileWith(QFile::encodeName(target).toStdString(), file.bytes().toStdString(), modes);
    } catch (const std::exception&) {
        throw SettingsWriteError(target);
    }
    if (holdsPassword && openBefore) FNarrowedToOwner = true;
}

bool SettingsFile::holdWriteLock(std::chrono::milliseconds wait) {
    auto lock = std::make_shared<SettingsFileLock>(FPath, wait);
    if (lock->busy()) return false;
    FHeldLock = std::move(lock);
    return true;
}

bool SettingsFile::openToOthers() const {
    struct stat info {};
    if (::stat(QFile::encodeName(FPath).constData(), &info) != 0) return false;
    return (info.st_mode & 0077) != 0;
}

void SettingsFile::writeInteger(const QString& section, const QString& key, int value) {
    writeText(section, key, QString::number(value));
}

void SettingsFile::writeText(const SettingsKey& key, const QString& value) {
    writeText(key.section.toString(), key.key.toString(), value);
}

void SettingsFile::writeInteger(const SettingsKey& key, int value) {
    writeInteger(key.section.toString(), key.key.toString(), value);
}
