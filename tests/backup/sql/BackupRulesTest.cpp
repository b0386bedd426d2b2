/*
 * Checks the helpers that build a SQL Server backup with fixed inputs and exact expected outputs:
 * the timestamped file name and path, the quoted BACKUP statement, splitting server file paths,
 * spotting UNC paths, picking a database's newest backup set and deciding when space is short.
 * Parameterized suites run folder and path tables through one check each.
 */
#include <gtest/gtest.h>

#include "BackupNames.h"
#include "BackupRules.h"
#include "BackupSets.h"
#include "QtPrinters.h"
#include "ServerPaths.h"
#include "SqlQuoting.h"

namespace {

// The seconds, 59, are dropped: every expected path built from this time carries "(2406191530)".
const QDateTime kJune19 = QDateTime(QDate(2024, 6, 19), QTime(15, 30, 59));

// Seconds never appear; 2025-01-03 09:05:42 gives "(2501030905)" from the two-digit year, month,
// day, hour and minute.
TEST(BackupStampTest, IsTwoDigitsEachOfYearMonthDayHourMinute) {
    EXPECT_EQ(BackupStamp(QDateTime(QDate(2025, 1, 3), QTime(9, 5, 42))), "(2501030905)");
    EXPECT_EQ(BackupStamp(QDateTime(QDate(2024, 12, 31), QTime(23, 59, 0))), "(2412312359)");
}

struct FolderCase {
    const char* folder;
    const char* file;
};

class BackupFilePathTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(BackupFilePathTest, JoinsFolderDatabaseStampAndExtension) {
    EXPECT_EQ(BackupFilePath(QString::fromUtf8(GetParam().folder), "QV_Lodvik", kJune19),
              QString::fromUtf8(GetParam().file));
}

// One separator is added only when the folder lacks one, and it follows the folder's own style:
// "/" after "/var/opt/mssql/bak" and "D:/bak", a backslash after "D:\bak" and the UNC share.
INSTANTIATE_TEST_SUITE_P(
    Folders, BackupFilePathTest,
    ::testing::Values(
        FolderCase{"D:\\bak", "D:\\bak\\QV_Lodvik(2406191530).bak"},
        FolderCase{"D:\\bak\\", "D:\\bak\\QV_Lodvik(2406191530).bak"},
        FolderCase{"D:\\", "D:\\QV_Lodvik(2406191530).bak"},
        FolderCase{"/var/opt/mssql/bak", "/var/opt/mssql/bak/QV_Lodvik(2406191530).bak"},
        FolderCase{"/var/opt/mssql/bak/", "/var/opt/mssql/bak/QV_Lodvik(2406191530).bak"},
        FolderCase{"\\\\srv\\share", "\\\\srv\\share\\QV_Lodvik(2406191530).bak"},
        FolderCase{"D:/bak", "D:/bak/QV_Lodvik(2406191530).bak"},
        FolderCase{"E:\\备份 2", "E:\\备份 2\\QV_Lodvik(2406191530).bak"},
        // Blanks are a folder as typed, not an empty one.
        FolderCase{"   ", "   \\QV_Lodvik(2406191530).bak"}));

TEST(BackupStatementTest, IsTheDesignedTextForOrdinaryNames) {
    EXPECT_EQ(BackupStatement("QV_Lodvik", "D:\\bak\\QV_Lodvik(2406191530).bak"),
              "Backup Database \"QV_Lodvik\" To Disk =N'D:\\bak\\QV_Lodvik(2406191530).bak'");
}

// The name's double quote and the path's single quotes are doubled, so the trailing "drop
// database" text stays inside the string literal.
TEST(BackupStatementTest, QuotesInNamesCannotEndTheirTextEarly) {
    EXPECT_EQ(BackupStatement("Q\"V", "D:\\it's\\x.bak'; drop database x --"),
              "Backup Database \"Q\"\"V\" To Disk =N'D:\\it''s\\x.bak''; drop database x --'");
}

// Each function doubles only its own quote and leaves the other as is; an empty string still gives
// the literal N''.
TEST(SqlQuotingTest, DoublesOnlyItsOwnQuote) {
    EXPECT_EQ(SqlStringLiteral("a'b\"c"), "N'a''b\"c'");
    EXPECT_EQ(SqlQuotedIdentifier("a'b\"c"), "\"a'b\"\"c\"");
    EXPECT_EQ(SqlStringLiteral(""), "N''");
    EXPECT_EQ(SqlStringLiteral("D:\\备份"), "N'D:\\备份'");
}

struct PathCase {
    const char* path;
    const char* folder;
    const char* name;
};

class PathPartsTest : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathPartsTest, SplitAtTheLastBackslashSlashOrColon) {
    EXPECT_EQ(FolderPart(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().folder));
    EXPECT_EQ(FileNamePart(QString::fromUtf8(GetParam().path)), QString::fromUtf8(GetParam().name));
}

// The folder keeps its trailing separator, a bare "C:" counts as a folder, and a path with no
// separator has an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Paths, PathPartsTest,
    ::testing::Values(PathCase{"C:\\MSSQL\\Data\\QV.MDF", "C:\\MSSQL\\Data\\", "QV.MDF"},
                      PathCase{"/var/opt/mssql/data/QV.mdf", "/var/opt/mssql/data/", "QV.mdf"},
                      PathCase{"C:QV.MDF", "C:", "QV.MDF"}, PathCase{"QV.MDF", "", "QV.MDF"},
                      PathCase{"", "", ""},
                      PathCase{"D:\\mixed/dir\\f.ldf", "D:\\mixed/dir\\", "f.ldf"},
                      PathCase{"\\\\srv\\share\\f.bak", "\\\\srv\\share\\", "f.bak"}));

// Forward slashes never count, even doubled.
TEST(IsUncPathTest, OnlyATwoBackslashStart) {
    EXPECT_TRUE(IsUncPath("\\\\srv\\share\\"));
    EXPECT_FALSE(IsUncPath("\\srv\\share\\"));
    EXPECT_FALSE(IsUncPath("//srv/share/"));
    EXPECT_FALSE(IsUncPath("D:\\bak\\"));
}

}  // namespace

// Names match regardless of case, so position 3 ("qv_lodvik") beats position 1; an absent name or
// an empty list gives nullopt.
TEST(BackupSetsTest, TheNewestSetOfTheDatabaseIsItsHighestPosition) {
    const QList<BackupSet> sets = {
        {1, "QV_Lodvik", {}, {}}, {2, "Other", {}, {}}, {3, "qv_lodvik", {}, {}}, {4, "Other", {}, {}}};
    EXPECT_EQ(NewestSetOf(sets, "QV_Lodvik"), 3);
    EXPECT_EQ(NewestSetOf(sets, "Other"), 4);
    EXPECT_EQ(NewestSetOf(sets, "Missing"), std::nullopt);
    EXPECT_EQ(NewestSetOf({}, "QV_Lodvik"), std::nullopt);
}

// Only two known figures decide: 5 against 4 is short, while 5 against 5, or any unknown figure,
// is not.
TEST(BackupSpaceShortTest, OnlyKnownFiguresDecide) {
    EXPECT_FALSE(BackupSpaceShort(std::nullopt, std::nullopt));
    EXPECT_FALSE(BackupSpaceShort(5.0, std::nullopt));
    EXPECT_FALSE(BackupSpaceShort(std::nullopt, 0.0));
    EXPECT_TRUE(BackupSpaceShort(5.0, 4.0));
    EXPECT_FALSE(BackupSpaceShort(5.0, 5.0));
}
