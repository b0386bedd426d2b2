#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "Gb18030.h"
#include "SettingsFile.h"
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
    // Only MySet.ini is left in the folder: no temporary file stays behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"MySet.ini"});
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
