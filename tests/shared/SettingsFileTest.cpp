#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "Gb18030.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "TempFolder.h"

namespace {

// Written by another program: comments, blank lines, odd spacing, other case,
// Chinese values in GB18030, a last line without its line break.
QByteArray foreignFile() {
    return toGb18030(
        QString::fromUtf8("; settings of the Dormivo system\r\n"
                          "[LinkFlag]\r\n"
                          "  linksql  =  1  \r\n"
                          "LinkDB=0\r\n"
                          "\r\n"
                          "[qv_dbset]\r\n"
                          "QV_SN = 服务器\\实例\r\n"
                          "QV_UN=\"  sa  \"\r\n"
                          "QV_DBN='数据库'\r\n"
                          "QV_PW=\r\n"
                          "\r\n"
                          "[DBBak]\r\n"
                          "SQLBakPath=D:\\备份\r\n"
                          "[Other]\r\n"
                          "Note=a=b"));
}

}  // namespace

TEST(SettingsFileReadTest, ReadsTextAsWindowsProfilesDo) {
    TempFolder dir;
    dir.write("MySet.ini", foreignFile());
    SettingsFile ini(dir.file("MySet.ini"));
    const struct {
        const char *section, *key, *expected;
    } cases[] = {
        {"LINKFLAG", "LinkSql", "1"},           // names without regard to case, blanks stripped
        {"QV_DBSET", "QV_SN", "服务器\\实例"},  // Chinese from GB18030
        {"QV_DBSET", "QV_UN", "  sa  "},        // one pair of quotes stripped, inside kept
        {"QV_DBSET", "QV_DBN", "数据库"},
        {"QV_DBSET", "QV_PW", ""},  // present but empty: not the default
        {"DBBak", "SQLBakPath", "D:\\备份"},
        {"Other", "Note", "a=b"},              // first "=" splits; no final line break
        {"DBBak", "ACCBakPath", "<default>"},  // missing key
        {"UPDATE", "Date", "<default>"},       // missing section
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.readText(c.section, c.key, "<default>"), QString::fromUtf8(c.expected))
            << c.section << "/" << c.key;

    SettingsFile missing(dir.file("nothing-here.ini"));
    EXPECT_EQ(missing.readText("LINKFLAG", "LinkSql", "d"), QString("d"));
}

TEST(SettingsFileReadTest, CutsValuesTo2047Characters) {
    TempFolder dir;
    dir.write("MySet.ini", "[A]\r\nlong=" + QByteArray(3000, 'x') + "\r\n");
    EXPECT_EQ(SettingsFile(dir.file("MySet.ini")).readText("A", "long", "").size(), 2047);
}

TEST(SettingsFileReadTest, ListsSectionNamesInFileOrderOnce) {
    TempFolder dir;
    const auto namesOf = [&](const QByteArray& bytes) {
        dir.write("list.ini", bytes);
        return SettingsFile(dir.file("list.ini")).sectionNames();
    };
    const QByteArray manifest =
        "; list of files\r\n"
        "[zeta.dll]\r\nDIR=\\\r\ndatetime=2024-06-19 15:30:00\r\n"
        "  [ alpha.dll ]  \r\n"
        "[Zeta.DLL]\r\n"  // the same name again
        "DIR=[not a section]\r\n"
        "[\xca\xfd\xbe\xdd.dat]\n"  // GB18030 bytes of a Chinese name
        "[unclosed\n"
        "[]\n";
    EXPECT_EQ(namesOf(manifest), (QStringList{"zeta.dll", "alpha.dll",
                                              QString::fromUtf8("数据.dat"), "unclosed", ""}));
    EXPECT_TRUE(namesOf("<html>no list here</html>").isEmpty());
    EXPECT_TRUE(namesOf("").isEmpty());
    EXPECT_TRUE(SettingsFile(dir.file("missing.ini")).sectionNames().isEmpty());
}

TEST(SettingsFileReadTest, IntegerRule) {
    const struct {
        const char* stored;
        int expected;  // 77 is the default
    } cases[] = {
        {"1", 1},
        {"0", 0},
        {"-12", -12},
        {"+7", 7},
        {"0x10", 16},
        {"0X1", 1},
        {"0xFFFFFFFF", -1},
        {"$1f", 31},
        {"-$10", -16},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", 77},
        {"0x100000000", 77},
        {"0x", 77},
        {"abc", 77},
        {"1a", 77},
        {"", 77},
        {"1.0", 77},
        {"0xG", 77},
        {"\" 5\"", 5},
        {"$", 77},
    };
    TempFolder dir;
    for (const auto& c : cases) {
        dir.write("MySet.ini", QByteArray("[LINKFLAG]\r\nLinkSql=") + c.stored + "\r\n");
        EXPECT_EQ(SettingsFile(dir.file("MySet.ini")).readInteger("LINKFLAG", "LinkSql", 77),
                  c.expected)
            << c.stored;
    }
}

TEST(SettingsFileWriteTest, KeepsEveryLineItDoesNotWrite) {
    TempFolder dir;
    dir.write("MySet.ini", foreignFile());
    SettingsFile ini(dir.file("MySet.ini"));
    ini.writeText("linkflag", "LINKSQL", "0");                       // in place, other case
    ini.writeText("QV_DBSET", "QV_DBN", QString::fromUtf8("新库"));  // in place
    ini.writeInteger("LINKFLAG", "SoftVer", 1);                      // end of its section
    ini.writeText("DBBak", "ACCBakPath", "E:\\acc");  // section without a blank after it
    ini.writeText("Other", "Extra", "z");             // section whose last line had no break
    ini.writeText("UPDATE", "Date", QString::fromUtf8("2024年6月19日"));  // new section at the end

    const QByteArray expected =
        toGb18030(QString::fromUtf8("; settings of the Dormivo system\r\n"
                                    "[LinkFlag]\r\n"
                                    "LINKSQL=0\r\n"
                                    "LinkDB=0\r\n"
                                    "SoftVer=1\r\n"
                                    "\r\n"
                                    "[qv_dbset]\r\n"
                                    "QV_SN = 服务器\\实例\r\n"
                                    "QV_UN=\"  sa  \"\r\n"
                                    "QV_DBN=新库\r\n"
                                    "QV_PW=\r\n"
                                    "\r\n"
                                    "[DBBak]\r\n"
                                    "SQLBakPath=D:\\备份\r\n"
                                    "ACCBakPath=E:\\acc\r\n"
                                    "[Other]\r\n"
                                    "Note=a=b\r\n"
                                    "Extra=z\r\n"
                                    "[UPDATE]\r\n"
                                    "Date=2024年6月19日\r\n"));
    EXPECT_EQ(dir.read("MySet.ini"), expected);
    EXPECT_EQ(ini.readText("UPDATE", "Date", ""), QString::fromUtf8("2024年6月19日"));
    // No temporary file stays behind; the lock file beside it stays for the next write.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"MySet.ini", "MySet.ini.lock"}));
}

TEST(SettingsFileWriteTest, CreatesTheFileOnFirstWrite) {
    TempFolder dir;
    SettingsFile ini(dir.folder() + "sub/../MySet.ini");
    EXPECT_EQ(ini.fileName(), dir.file("MySet.ini"));
    ini.writeText("DBBak", "SQLBakPath", "");
    ini.writeText("DBBak", "ACCBakPath", "");
    EXPECT_EQ(dir.read("MySet.ini"), QByteArray("[DBBak]\r\nSQLBakPath=\r\nACCBakPath=\r\n"));
}

TEST(SettingsFileWriteTest, AValueNeverAddsLines) {
    const struct {
        const char *name, *value, *stored;
    } cases[] = {
        {"a pasted trailing line break", "db.example\n", "db.example"},
        {"a section smuggled in", "x\r\n[QV_DBSET]\r\nQV_PW=00", "x"},
        {"a key smuggled in", "x\rLinkSql=1", "x"},
        {"nothing before the break", "\nLinkSql=1", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        dir.write("MySet.ini", "[QV_DBSET]\r\nQV_SN=old\r\n[LINKFLAG]\r\nLinkSql=0\r\n");
        SettingsFile ini(dir.file("MySet.ini"));
        ini.writeText("QV_DBSET", "QV_SN", c.value);
        ini.writeText("UPDATE", "Date", c.value);
        EXPECT_EQ(dir.read("MySet.ini"),
                  "[QV_DBSET]\r\nQV_SN=" + QByteArray(c.stored) +
                      "\r\n[LINKFLAG]\r\nLinkSql=0\r\n[UPDATE]\r\nDate=" + c.stored + "\r\n");
        EXPECT_EQ(ini.readText("QV_DBSET", "QV_PW", "<none>"), QString("<none>"));
        EXPECT_EQ(ini.readInteger("LINKFLAG", "LinkSql", 7), 0);
    }
}

TEST(SettingsFileWriteTest, RefusedWritesNameTheFileAndChangeNothing) {
    const QByteArray before = "[LINKFLAG]\r\nLinkSql=1\r\n";
    for (bool readOnlyFolder : {false, true}) {
        TempFolder dir;
        dir.write("MySet.ini", before);
        const QString target = readOnlyFolder ? dir.path() : dir.file("MySet.ini");
        QFile::setPermissions(target, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup |
                                          QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
        SettingsFile ini(dir.file("MySet.ini"));
        try {
            ini.writeText("LINKFLAG", "LinkSql", "0");
            ADD_FAILURE() << "the write must be refused, read-only folder: " << readOnlyFolder;
        } catch (const SettingsWriteError& e) {
            EXPECT_EQ(e.message(), "Unable to write to " + dir.file("MySet.ini"));
        }
        EXPECT_EQ(dir.read("MySet.ini"), before);
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

TEST(SettingsFileEncodingTest, AFileWithAUtf8MarkIsReadAndWrittenAsUtf8) {
    const QByteArray mark = "\xEF\xBB\xBF";
    const QByteArray before = mark + QString::fromUtf8(
                                         "[LINKFLAG]\r\n"
                                         "LinkSql=1\r\n"
                                         "[QV_DBSET]\r\n"
                                         "QV_SN=服务器\\实例\r\n"
                                         "QV_UN=sa\r\n"
                                         "[DBBak]\r\n"
                                         "SQLBakPath=D:\\备份\r\n"
                                         "ACCBakPath=E:\\旧")
                                         .toUtf8();
    TempFolder dir;
    dir.write("MySet.ini", before);
    SettingsFile ini(dir.file("MySet.ini"));
    EXPECT_EQ(ini.sectionNames(), (QStringList{"LINKFLAG", "QV_DBSET", "DBBak"}));
    EXPECT_EQ(ini.readInteger("LINKFLAG", "LinkSql", 0), 1);
    EXPECT_EQ(ini.readText("QV_DBSET", "QV_SN", ""), QString::fromUtf8("服务器\\实例"));

    // What the windows do on save: write back what they loaded, change one
    // value, add keys to the first section and a new section.
    ini.writeText("LINKFLAG", "LinkSql", "1");
    ini.writeText("DBBak", "SQLBakPath", QString::fromUtf8("D:\\备份"));
    ini.writeText("DBBak", "ACCBakPath", QString::fromUtf8("E:\\新"));
    ini.writeInteger("LINKFLAG", "SoftVer", 1);
    ini.writeText("UPDATE", "Date", QString::fromUtf8("2024年6月19日"));

    const QByteArray expected = mark + QString::fromUtf8(
                                           "[LINKFLAG]\r\n"
                                           "LinkSql=1\r\n"
                                           "SoftVer=1\r\n"
                                           "[QV_DBSET]\r\n"
                                           "QV_SN=服务器\\实例\r\n"
                                           "QV_UN=sa\r\n"
                                           "[DBBak]\r\n"
                                           "SQLBakPath=D:\\备份\r\n"
                                           "ACCBakPath=E:\\新\r\n"
                                           "[UPDATE]\r\n"
                                           "Date=2024年6月19日\r\n")
                                           .toUtf8();
    EXPECT_EQ(dir.read("MySet.ini"), expected);
}

TEST(SettingsFileEncodingTest, KeepsBytesThatDoNotDecodeInLinesItDoesNotChange) {
    // A lone lead byte, a byte GB18030 never uses, and a cut four-byte form;
    // the last value ends the file with a lead byte and no line break.
    const QByteArray before =
        "[DBBak]\r\n"
        "SQLBakPath=D:\\\x81\x30\x81\r\n"
        "Note=\xFF x \x81\r\n"
        "[QV_DBSET]\r\n"
        "QV_SN=srv\x81";
    TempFolder dir;
    dir.write("MySet.ini", before);
    SettingsFile ini(dir.file("MySet.ini"));
    // Safrendo loads the folder and writes it back on close as it loaded it.
    ini.writeText("DBBak", "SQLBakPath", ini.readText("DBBak", "SQLBakPath", ""));
    ini.writeText("QV_DBSET", "QV_SN", ini.readText("QV_DBSET", "QV_SN", ""));
    EXPECT_EQ(dir.read("MySet.ini"), before);

    ini.writeText("DBBak", "ACCBakPath", "E:\\acc");
    ini.writeText("QV_DBSET", "QV_UN", "sa");
    EXPECT_EQ(dir.read("MySet.ini"), QByteArray("[DBBak]\r\n"
                                                "SQLBakPath=D:\\\x81\x30\x81\r\n"
                                                "Note=\xFF x \x81\r\n"
                                                "ACCBakPath=E:\\acc\r\n"
                                                "[QV_DBSET]\r\n"
                                                "QV_SN=srv\x81\r\n"
                                                "QV_UN=sa\r\n"));
}

namespace {

// Every two-byte GBK character whose second byte is the given ASCII byte. No
// character has "=" (3D) there: second bytes start at 40, and the four-byte
// form's second and fourth bytes are digits, so "=" can never be cut.
QStringList charactersWithSecondByte(char second) {
    QStringList found;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        const QByteArray bytes = QByteArray(1, char(lead)) + second;
        const QString decoded = fromGb18030(bytes);
        if (decoded.size() == 1 && decoded != QChar::ReplacementCharacter &&
            toGb18030(decoded) == bytes)
            found.append(decoded);
    }
    return found;
}

}  // namespace

TEST(SettingsFileEncodingTest, NamesHoldingBracketBytesReadAndWriteBackAsNamed) {
    const QStringList withBracket = charactersWithSecondByte(']');
    // 126 GBK characters, 乚 (81 5D) the smallest; 沒 揮 慮 among them.
    EXPECT_EQ(withBracket.size(), 126);
    for (const char* c : {"乚", "沒", "揮", "慮"})
        EXPECT_TRUE(withBracket.contains(QString::fromUtf8(c))) << c;
    EXPECT_TRUE(charactersWithSecondByte('=').isEmpty());

    QStringList names;
    for (const QString& c : withBracket + charactersWithSecondByte('['))
        names.append(c + QStringLiteral(".dll"));

    // A manifest written elsewhere: sections and keys named with them.
    QByteArray manifest;
    for (const QString& name : names)
        manifest += toGb18030(QStringLiteral("[%1]\r\n%1=%1\r\nDIR=\\\r\n").arg(name));
    TempFolder dir;
    dir.write("update.ini", manifest);
    SettingsFile ini(dir.file("update.ini"));
    EXPECT_EQ(ini.sectionNames(), names);
    for (const QString& name : names) EXPECT_EQ(ini.readText(name, name, ""), name);

    // Written through the writer: each value replaced in place, no section added.
    for (const QString& name : names) ini.writeText(name, name, name + QStringLiteral("+"));
    QByteArray expected;
    for (const QString& name : names)
        expected += toGb18030(QStringLiteral("[%1]\r\n%1=%1+\r\nDIR=\\\r\n").arg(name));
    EXPECT_EQ(dir.read("update.ini"), expected);

    // Sections the writer adds itself are found again as named.
    SettingsFile fresh(dir.file("MySet.ini"));
    for (const QString& name : withBracket) fresh.writeText(name, QStringLiteral("Date"), name);
    EXPECT_EQ(fresh.sectionNames(), withBracket);
    for (const QString& name : withBracket)
        EXPECT_EQ(fresh.readText(name, QStringLiteral("Date"), ""), name);
}

// A file over 1 MiB reads as empty and is never replaced; 1 MiB is still read.
TEST(SettingsFileSizeTest, AFileOverOneMebibyteIsNeitherReadNorReplaced) {
    const QByteArray head = "[DBBak]\r\nSQLBakPath=D:\\bak\r\n;";
    for (const qint64 size : {qint64(1 << 20), qint64(1 << 20) + 1, qint64(8 << 20)}) {
        SCOPED_TRACE(size);
        TempFolder dir;
        const QByteArray file = head + QByteArray(size - head.size(), 'x');
        dir.write("MySet.ini", file);
        SettingsFile ini(dir.file("MySet.ini"));
        const bool tooLarge = size > kMaxSettingsFileBytes;
        EXPECT_EQ(isSettingsFileTooLarge(dir.file("MySet.ini")), tooLarge);
        EXPECT_EQ(ini.readText("DBBak", "SQLBakPath", "none"), tooLarge ? "none" : "D:\\bak");
        EXPECT_EQ(ini.sectionNames(), tooLarge ? QStringList() : QStringList{"DBBak"});
        if (tooLarge) {
            EXPECT_THROW(ini.writeText("DBBak", "SQLBakPath", "E:\\"), SettingsWriteError);
            EXPECT_EQ(dir.read("MySet.ini"), file);
        } else {
            ini.writeText("DBBak", "SQLBakPath", "E:\\");
            EXPECT_EQ(ini.readText("DBBak", "SQLBakPath", "none"), "E:\\");
        }
    }
    EXPECT_FALSE(isSettingsFileTooLarge("/no/such/MySet.ini"));
}

// A last line that ends in half a GB18030 character and has no line break
// reads the same once a write puts a line break after it (found by fuzzing).
TEST(SettingsFileEncodingTest, ALastLineEndingInHalfACharacterKeepsItsName) {
    TempFolder dir;
    dir.write("MySet.ini",
              "[\xb1\xb8\xb1\xb8\xb7\xdd\\ \xc2\xb7\xbe\xb6\xb7\\ \xca"
              "1\xdd");
    SettingsFile ini(dir.file("MySet.ini"));
    const QStringList before = ini.sectionNames();
    ini.writeText(QString::fromUtf8("备份"), QString::fromUtf8("路径"), "1");
    EXPECT_EQ(ini.sectionNames(), before + QStringList{QString::fromUtf8("备份")});
}

// A file cut off between the CR and the LF of its last line: a write that adds
// after it completes that line break instead of starting another, so the line
// keeps its bytes and gains only the LF it lost (found by fuzzing).
TEST(SettingsFileWriteTest, ALastLineCutAfterItsCrGetsBackItsLf) {
    TempFolder dir;
    dir.write("MySet.ini", "[QV_DBSET]\r\nQV_SN=srv\\SQL2000\r");
    SettingsFile ini(dir.file("MySet.ini"));
    ini.writeText("DBBak", "SQLBakPath", "D:\\bak");
    EXPECT_EQ(dir.read("MySet.ini"),
              QByteArray("[QV_DBSET]\r\nQV_SN=srv\\SQL2000\r\n[DBBak]\r\nSQLBakPath=D:\\bak\r\n"));
    EXPECT_EQ(ini.readText("QV_DBSET", "QV_SN", ""), "srv\\SQL2000");
}

namespace {

struct FileOwnership {
    uid_t owner;
    gid_t group;
    unsigned mode;
};

FileOwnership ownershipOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {uid_t(-1), gid_t(-1), 0};
    return {info.st_uid, info.st_gid, unsigned(info.st_mode & 07777)};
}

}  // namespace

// MySet.ini may hold a login and its password: a file a tool creates is its
// owner's alone, whatever the umask; one that exists keeps the mode it was
// given, unless it is left holding a password, whichever key the write was
// for: then group and others lose every right, and the object says so.
TEST(SettingsFileModeTest, ANewFileIsPrivateAndAFileWithAPasswordKeepsNoOtherRights) {
    const QByteArray withoutPassword = "[LINKFLAG]\r\nLinkSql=0\r\n";
    const QByteArray withPassword = "[QV_DBSET]\r\nQV_PW=0123456789ABCDEF\r\n";
    const QByteArray emptyPassword = "[QV_DBSET]\r\nQV_PW=\r\n";
    const struct {
        const char* name;
        unsigned existingMode;  // 0: no file yet
        QByteArray existing;
        const char* section;
        const char* key;
        unsigned expectedMode;
        bool narrowed;
    } cases[] = {
        {"new file with a password", 0, {}, "QV_DBSET", "QV_PW", 0600, false},
        {"new file without one", 0, {}, "LINKFLAG", "LinkSql", 0600, false},
        {"readable by all stays so", 0644, withoutPassword, "LINKFLAG", "LinkSql", 0644, false},
        {"group-readable stays so", 0640, withoutPassword, "LINKFLAG", "LinkSql", 0640, false},
        {"an empty password is none", 0644, emptyPassword, "LINKFLAG", "LinkSql", 0644, false},
        {"private stays private", 0600, withoutPassword, "QV_DBSET", "QV_PW", 0600, false},
        {"readable by all, given a password", 0644, withoutPassword, "QV_DBSET", "QV_PW", 0600,
         true},
        {"group-writable, given a password", 0664, withoutPassword, "QV_DBSET", "QV_PW", 0600,
         true},
        {"executable, given a password", 0755, withoutPassword, "QV_DBSET", "QV_PW", 0600, true},
        // Another key saved into a file that holds a password from before (an
        // Access save in Setvanta, Safrendo keeping its folders).
        {"readable by all, holding one", 0644, withPassword, "DBBak", "ACCBakPath", 0600, true},
    };
    const mode_t oldMask = ::umask(0022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        if (c.existingMode) {
            dir.write("MySet.ini", c.existing);
            ::chmod(QFile::encodeName(dir.file("MySet.ini")).constData(), c.existingMode);
        }
        SettingsFile ini(dir.file("MySet.ini"));
        ini.writeText(c.section, c.key, "0123456789ABCDEF");
        EXPECT_EQ(ownershipOf(dir.file("MySet.ini")).mode, c.expectedMode);
        EXPECT_EQ(ini.narrowedToOwner(), c.narrowed);
        EXPECT_EQ(ini.readText(c.section, c.key, ""), QString("0123456789ABCDEF"));
    }
    ::umask(oldMask);
}

// A MySet.ini that root set up for another account (or the reverse) stays
// that account's after a save: replacing it by rename would otherwise hand it
// to whoever saved.
TEST(SettingsFileModeTest, AReplacedFileKeepsItsOwnerAndMode) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    for (const unsigned mode : {0644u, 0600u, 0640u}) {
        SCOPED_TRACE(mode);
        TempFolder dir;
        dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=0\r\n");
        const QByteArray path = QFile::encodeName(dir.file("MySet.ini"));
        ASSERT_EQ(::chown(path.constData(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(::chmod(path.constData(), mode), 0);
        SettingsFile(dir.file("MySet.ini")).writeInteger("LINKFLAG", "LinkSql", 1);
        const FileOwnership after = ownershipOf(dir.file("MySet.ini"));
        EXPECT_EQ(after.owner, nobody->pw_uid);
        EXPECT_EQ(after.group, nobody->pw_gid);
        EXPECT_EQ(after.mode, mode);
        EXPECT_EQ(dir.read("MySet.ini"), QByteArray("[LINKFLAG]\r\nLinkSql=1\r\n"));
    }
}
