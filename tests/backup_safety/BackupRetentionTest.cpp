/*
 * Tests the naming and retention rules for this tool's backups. IsOwnBackupName accepts only the
 * exact name forms the tool writes. BackupsBeyondNewest picks, from a list of names, those beyond
 * the newest keep count. DeleteBackupsBeyondNewest applies the same rule to a real folder.
 * SqlServer names carry a ten-digit stamp and .bak, Access names a twelve-digit stamp and .dat;
 * names carrying the safety marker count as neither.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "BackupRetention.h"
#include "QtPrinters.h"
#include "TempFolder.h"

// The cases pin the exact form. Prefix and extension are case-sensitive, nothing may come before
// or after, the stamp takes only ASCII digits (a Devanagari digit is refused), and its length must
// match the kind.
TEST(BackupRetentionTest, OnlyThisToolsNamesCount) {
    struct Case {
        const char* name;
        bool sqlServer;
        bool access;
    };
    const std::vector<Case> cases = {
        {"QV_Lodvik(2406191530).bak", true, false},
        {"QV_Lodvik(240619153000).dat", false, true},
        {"QV_Lodvik(还原前2406191530).bak", false, false},
        {"QV_Lodvik(还原前240619153000).dat", false, false},
        {"QV_Lodvik(240619153).bak", false, false},
        {"QV_Lodvik(24061915300).bak", false, false},
        {"QV_Lodvik(2406191530).bak.old", false, false},
        {"old QV_Lodvik(2406191530).bak", false, false},
        {"qv_lodvik(2406191530).bak", false, false},
        {"QV_Lodvik(2406191530).BAK", false, false},
        {"QV_Lodvik(240619153000).bak", false, false},
        {"QV_Lodvik(2406191530).dat", false, false},
        {"QV_Lodvik.dat", false, false},
        {"Other(2406191530).bak", false, false},
        {"QV_Lodvik(24061915३0).bak", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(IsOwnBackupName(name, BackupKind::SqlServer), c.sqlServer);
        EXPECT_EQ(IsOwnBackupName(name, BackupKind::Access), c.access);
    }
}

// Order comes from the stamp, not from position in the list. The list is unsorted, and for
// SqlServer the marked name, the .dat name and notes.txt must all be ignored.
TEST(BackupRetentionTest, KeepsTheNewestByStampAndNamesTheRestOldestFirst) {
    const QStringList names = {
        "QV_Lodvik(2501010200).bak",
        "QV_Lodvik(2412312359).bak",
        "notes.txt",
        "QV_Lodvik(2501030200).bak",
        "QV_Lodvik(还原前2501020100).bak",
        "QV_Lodvik(2501020200).bak",
        "QV_Lodvik(250102020000).dat",
    };
    struct Case {
        int keep;
        QStringList doomed;
    };
    // Four names are own .bak backups. Keep 1 leaves the newest, 2501030200, and returns the other
    // three oldest first; keep 3 returns only the oldest. Zero and negative counts delete nothing
    // rather than everything.
    const std::vector<Case> cases = {
        {0, {}},
        {-1, {}},
        {1,
         {"QV_Lodvik(2412312359).bak", "QV_Lodvik(2501010200).bak", "QV_Lodvik(2501020200).bak"}},
        {3, {"QV_Lodvik(2412312359).bak"}},
        {4, {}},
        {10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keep);
        EXPECT_EQ(BackupsBeyondNewest(names, BackupKind::SqlServer, c.keep), c.doomed);
    }
    // Only one name has the Access form, so keeping one leaves nothing to delete.
    EXPECT_EQ(BackupsBeyondNewest(names, BackupKind::Access, 1), QStringList{});
}

TEST(BackupRetentionTest, DeletesOnlyOwnBackupsInTheFolder) {
    TempFolder folder;
    for (const char* name : {"QV_Lodvik(260101020000).dat", "QV_Lodvik(260102020000).dat",
                             "QV_Lodvik(260103020000).dat", "QV_Lodvik(还原前260101010000).dat",
                             "QV_Lodvik(2601010200).bak", "readme.txt"})
        folder.write(QString::fromUtf8(name), "x");
    // A folder with a backup's name is not a backup.
    QDir(folder.path()).mkdir(QStringLiteral("QV_Lodvik(250101020000).dat"));

    // Of three own .dat files, keep 2 deletes only the oldest and returns its name. The directory
    // with an older backup's name, the safety name, the .bak and readme.txt all survive.
    EXPECT_EQ(DeleteBackupsBeyondNewest(folder.path(), BackupKind::Access, 2),
              QStringList{"QV_Lodvik(260101020000).dat"});
    QStringList left =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    left.sort();
    EXPECT_EQ(left, (QStringList{"QV_Lodvik(250101020000).dat", "QV_Lodvik(2601010200).bak",
                                 "QV_Lodvik(260102020000).dat", "QV_Lodvik(260103020000).dat",
                                 "QV_Lodvik(还原前260101010000).dat", "readme.txt"}));
}
