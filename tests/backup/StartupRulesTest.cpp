/*
 * Checks the startup rules read from MySet.ini. It covers how the LinkSql value chooses SQL Server
 * or the Access page, and that the login and backup folders are read only when SQL Server is
 * chosen. It also covers how an undecryptable or missing stored password comes out, and the query,
 * paths, backup names and percentages built from plain values. Each settings case writes a fresh
 * MySet.ini into a temporary folder and reads it through ReadStartupSettings.
 */
#include <gtest/gtest.h>

#include "AccessCopy.h"
#include "BackupNames.h"
#include "SettingsFile.h"
#include "StartupRules.h"
#include "StoredPassword.h"
#include "TempFolder.h"

TEST(StartupRulesTest, LinkSqlTextAndNumberDecideApart) {
    struct Case {
        const char* ini;  // LINKFLAG section body, or null for no file
        bool loads;
        bool accessFirst;
    };
    // Only 1, even padded with spaces or in quotes, loads SQL Server. 0, non-number text, an empty
    // value or no file shows the Access page first. Other numbers written as 2, 0x1 or 01 do
    // neither.
    const Case cases[] = {
        {nullptr, false, true},       {"LinkSql=0", false, true},     {"LinkSql=1", true, false},
        {"LinkSql=2", false, false},  {"LinkSql=0x1", false, false},  {"LinkSql=01", false, false},
        {"LinkSql= 1 ", true, false}, {"LinkSql=\"1\"", true, false}, {"LinkSql=yes", false, true},
        {"LinkSql=", false, true},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        // A null entry writes no file at all, which differs from an empty LinkSql value.
        if (c.ini) dir.write("MySet.ini", QByteArray("[LINKFLAG]\r\n") + c.ini + "\r\n");
        const StartupSettings read =
            ReadStartupSettings(SettingsFile(SettingsFile::pathInFolder(dir.folder())));
        SCOPED_TRACE(c.ini ? c.ini : "no MySet.ini");
        EXPECT_EQ(read.loadSqlServer, c.loads);
        EXPECT_EQ(read.showAccessPageFirst, c.accessFirst);
        // The catalogue is filled only when SQL Server loads; with LinkSql=1 it is "master".
        if (!c.loads) {
            EXPECT_TRUE(read.DBCatalog.isEmpty());
        }
    }
}

TEST(StartupRulesTest, LoginAndFoldersAreReadOnlyForTheTextOne) {
    TempFolder dir;
    // The password is stored through EncryptPasswordForStorage, and the trailing semicolon checks
    // that it comes back whole.
    const QByteArray body = "[QV_DBSET]\r\nQV_SN=127.0.0.1,1433\r\nQV_UN=sa\r\nQV_PW=" +
                            EncryptPasswordForStorage(QStringLiteral("s3cret;")).toLatin1() +
                            "\r\n[DBBak]\r\nSQLBakPath=D:\\bak\r\nACCBakPath=/srv/acc\r\n";
    dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=1\r\n" + body);
    StartupSettings read =
        ReadStartupSettings(SettingsFile(SettingsFile::pathInFolder(dir.folder())));
    EXPECT_EQ(read.login.DBServer, "127.0.0.1,1433");
    EXPECT_EQ(read.login.DBUser, "sa");
    EXPECT_EQ(read.login.DBPassword, "s3cret;");
    EXPECT_EQ(read.DBCatalog, "master");
    EXPECT_EQ(read.sqlBackupFolder, "D:\\bak");
    EXPECT_EQ(read.accessBackupFolder, "/srv/acc");

    // The same body under LinkSql=2 leaves the login and both folders empty.
    dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=2\r\n" + body);
    read = ReadStartupSettings(SettingsFile(SettingsFile::pathInFolder(dir.folder())));
    EXPECT_TRUE(read.login.DBServer.isEmpty());
    EXPECT_TRUE(read.login.DBPassword.isEmpty());
    EXPECT_TRUE(read.sqlBackupFolder.isEmpty());
    EXPECT_TRUE(read.accessBackupFolder.isEmpty());
}

// A stored password that cannot be deciphered gives none, never the cipher's
// key, and says why; a missing one is an empty password.
TEST(StartupRulesTest, UndecryptableOrMissingPassword) {
    TempFolder dir;
    // ZZ12 is not text the cipher can read, so the password is empty and the reason is kept.
    dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_PW=ZZ12\r\n");
    const StartupSettings undecryptable =
        ReadStartupSettings(SettingsFile(SettingsFile::pathInFolder(dir.folder())));
    EXPECT_EQ(undecryptable.login.DBPassword, "");
    EXPECT_FALSE(undecryptable.storedPassword.ok());
    EXPECT_EQ(undecryptable.storedPassword.reason(), StoredPasswordUnreadableText());
    dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=1\r\n");
    const StartupSettings missing =
        ReadStartupSettings(SettingsFile(SettingsFile::pathInFolder(dir.folder())));
    EXPECT_EQ(missing.login.DBPassword, "");
    EXPECT_TRUE(missing.storedPassword.ok());
}

TEST(StartupRulesTest, DataFileQueryQuotesTheName) {
    EXPECT_EQ(DataFilePathQuery(QStringLiteral("QV_Lodvik")),
              "select * from sysdatabases where name=N'QV_Lodvik'");
    // A quote inside the name is doubled within the N'...' literal, so a'b becomes N'a''b'.
    EXPECT_EQ(DataFilePathQuery(QStringLiteral("a'b")),
              "select * from sysdatabases where name=N'a''b'");
}

TEST(StartupRulesTest, AccessDataFileIsAbsoluteAndNormalised) {
    EXPECT_EQ(AccessDataFilePath(QStringLiteral("/opt/dormivo/")),
              "/opt/dormivo/database/QV_Lodvik.dat");
    // Double slashes, "." and ".." are resolved, so /opt//dormivo/./bin/../ becomes /opt/dormivo/.
    EXPECT_EQ(AccessDataFilePath(QStringLiteral("/opt//dormivo/./bin/../")),
              "/opt/dormivo/database/QV_Lodvik.dat");
}

TEST(AccessBackupNameTest, StampsToTheSecondWithTheFolderAsTyped) {
    const QDateTime when(QDate(2008, 3, 5), QTime(14, 7, 9));
    // The stamp is two-digit year, month, day, hour, minute, second: 2008-03-05 14:07:09 gives
    // 080305140709.
    EXPECT_EQ(AccessBackupFileName(QStringLiteral("/srv/bak"), when),
              "/srv/bak/QV_Lodvik(080305140709).dat");
    // The folder is joined with "/" as typed, so "/" gives "//" and surrounding spaces stay.
    EXPECT_EQ(AccessBackupFileName(QStringLiteral("/"), when), "//QV_Lodvik(080305140709).dat");
    EXPECT_EQ(AccessBackupFileName(QStringLiteral(" bak "), when),
              " bak /QV_Lodvik(080305140709).dat");
    EXPECT_EQ(AccessBackupFileName(QStringLiteral("b"),
                                   QDateTime(QDate(2031, 12, 31), QTime(23, 59, 58))),
              "b/QV_Lodvik(311231235958).dat");
}

TEST(AccessBackupNameTest, PercentIsWholeTensOfTheShareCopied) {
    struct Case {
        std::uint64_t done, total;
        int percent;
    };
    // Percent rounds down to whole tens: 9/100 is 0 and 99/100 is 90. A total of 0 counts as 100.
    // Counts past 32 bits, such as 2^33−1 of 2^33, still give 90.
    for (const Case& c :
         {Case{0, 100, 0}, Case{9, 100, 0}, Case{10, 100, 10}, Case{99, 100, 90},
          Case{100, 100, 100}, Case{0, 0, 100}, Case{(1ull << 33) - 1, 1ull << 33, 90}})
        EXPECT_EQ(AccessCopyPercent(c.done, c.total), c.percent) << c.done << "/" << c.total;
}
