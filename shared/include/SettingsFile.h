#pragma once

#include <QByteArrayList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <stdexcept>

#include "SettingsKeys.h"

class SettingsFileLock;

// MySet.ini, the one file the three tools share: a Windows profile text in
// GB18030, or in UTF-8 when it starts with a UTF-8 byte-order mark (an editor
// may save it so); new lines are written in the file's own encoding. Names are
// split and compared as decoded text, without regard to case. Nothing is
// cached: every read looks at the file as it is now, every write replaces the
// file whole before returning, keeping every line it does not write byte for
// byte, whatever its bytes.
//
// Writes of several programs are ordered by a lock beside the file
// (SettingsFileLock.h), so two tools saving different keys at once both keep
// theirs; a write waits for another's no longer than kSettingsLockWait. A
// file a write creates is the owner's alone (0600): it may hold a login and
// its password. A replaced file keeps its mode and, where the system lets the
// writer, its owner (FileReplace.h), except that a file left holding a
// password (QV_DBSET/QV_PW) keeps no right of group or others.
//
// A MySet.ini that is a symbolic link is written where the link points; the
// link stays (LinkTarget.h).

// "Unable to write to <full path>"; what() holds it in UTF-8.
class SettingsWriteError : public std::runtime_error {
  public:
    explicit SettingsWriteError(const QString& path);
    QString message() const { return QString::fromUtf8(what()); }

  protected:
    struct Message {
        QString text;
    };
    explicit SettingsWriteError(const Message& message);
};

// Another program held the settings lock for all of the wait, so nothing was
// written; said in Chinese, naming the file.
class SettingsBusyError : public SettingsWriteError {
  public:
    SettingsBusyError(const QString& path, std::chrono::milliseconds waited);
};

// What reads MySet.ini's keys: the file as it is at each read
// (SettingsFile), or as one read found it (SettingsSnapshot).
class SettingsReader {
  public:
    virtual ~SettingsReader() = default;
    // The file's full path.
    virtual QString fileName() const = 0;
    // Blanks around the value and one pair of enclosing quotes are removed;
    // the value is cut to 2047 characters. A missing file, section or key, or
    // a file too large to be a settings file, gives the default.
    virtual QString readText(const QString& section, const QString& key,
                             const QString& defaultValue) const = 0;
    // Decimal with optional sign, "$" or a leading "0x" for hexadecimal, within
    // 32 bits; anything else gives the default.
    int readInteger(const QString& section, const QString& key, int defaultValue) const;
    // The same for a key of MySet.ini, named in SettingsKeys.h.
    QString readText(const SettingsKey& key, const QString& defaultValue) const;
    int readInteger(const SettingsKey& key, int defaultValue) const;
};

class SettingsFile : public SettingsReader {
  public:
    // path is made absolute with single separators.
    explicit SettingsFile(const QString& path);

    QString fileName() const override { return FPath; }

    using SettingsReader::readInteger;
    using SettingsReader::readText;
    // Reads the file as it is now.
    QString readText(const QString& section, const QString& key,
                     const QString& defaultValue) const override;
    // The section names in the order they stand. A name that comes again (in
    // any case of letters) is listed once, at its first place, since reads
    // always find that first section.
    QStringList sectionNames() const;

    // Replaces the key's value in place (a line that already holds the value
    // is left as it is), or adds the key at the end of its
    // section, or the section at the end of the file, or creates the file.
    // Only the value's first line is written, so no value adds lines.
    // Throws SettingsWriteError when the file cannot be written, or is too
    // large to be a settings file (SettingsFileSize.h): it is left as it is.
    void writeText(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);

    // The same for a key of MySet.ini, named in SettingsKeys.h.
    void writeText(const SettingsKey& key, const QString& value);
    void writeInteger(const SettingsKey& key, int value);

    // Whether the group or other users have any right to the file; false when
    // it does not exist.
    bool openToOthers() const;
    // Whether a write of this object took rights of group or others away,
    // because the file holds a password.
    bool narrowedToOwner() const { return FNarrowedToOwner; }

    // Takes the write lock for a group of writes, so no other program's
    // write falls between them and none of them waits again; false, holding
    // nothing, when another program holds it for all of wait (zero: only
    // asks). Held until releaseWriteLock() or until this object goes.
    bool holdWriteLock(std::chrono::milliseconds wait);
    // Lets a held write lock go; nothing else is held open between calls.
    void releaseWriteLock() { FHeldLock.reset(); }

    // "MySet.ini" in a program folder that ends in "/".
    static QString pathInFolder(const QString& programFolder);

  private:
    QString FPath;
    std::shared_ptr<SettingsFileLock> FHeldLock;
    bool FNarrowedToOwner = false;
};

// MySet.ini as one read found it: every key of a run comes from that read,
// so a run sees one version of its settings however many keys it reads, and
// a save from another program during the run applies to the next run.
class SettingsSnapshot : public SettingsReader {
  public:
    // Reads file now, once.
    explicit SettingsSnapshot(const SettingsFile& file);

    using SettingsReader::readInteger;
    using SettingsReader::readText;
    QString readText(const QString& section, const QString& key,
                     const QString& defaultValue) const override;
    QString fileName() const override { return FPath; }

  private:
    QString FPath;
    QStringList FLines;  // the file's lines, decoded
};

// The integer rule on its own, for texts already read.
bool parseProfileInteger(const QString& text, int* value);
