/*
 * Checks ServerProgress's helpers: ProgressPercent, which reads a percentage from a server
 * message's number and text; ServerMajorVersion and ServerKnowsChecksum, which judge a product
 * version string; and the gauge and status text shown while a backup or restore runs. Each test
 * walks a table of cases and uses SCOPED_TRACE so a failure names its input.
 */
#include <gtest/gtest.h>

#include "ServerProgress.h"

// Only message 3211 yields a percent, in any language, and only from 0 to 100. 140, 1000, a text
// with no number, and full-width digits all give nullopt, as does 3211's English text under
// another number.
TEST(ServerProgressTest, PercentComesFromMessage3211AndItsFirstNumberOnly) {
    struct Case {
        int number;
        const char* text;
        std::optional<int> percent;
    };
    const std::vector<Case> cases = {
        {3211, "40 percent processed.", 40},
        {3211, "已处理百分之 40。", 40},
        {3211, "43 percent processed.", 43},
        {3211, "100 percent processed.", 100},
        {3211, "0 percent processed.", 0},
        {3211, "10 Prozent verarbeitet.", 10},
        // The English words alone decide nothing: other messages are no progress.
        {4035, "Processed 152 pages for database 'QV_Lodvik', file 'QV_Lodvik_Data' on file 1.",
         std::nullopt},
        {3014, "BACKUP DATABASE successfully processed 304 pages in 0.051 seconds.", std::nullopt},
        {0, "40 percent processed.", std::nullopt},
        {3211, "percent processed.", std::nullopt},
        {3211, "140 percent processed.", std::nullopt},
        {3211, "1000 percent processed.", std::nullopt},
        {3211, "４０ percent", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ProgressPercent(c.number, QString::fromUtf8(c.text)), c.percent);
    }
}

// The major version is the leading number before the first dot, even after a leading blank. Empty
// or non-numeric text gives 0. In these cases checksum is known for 9 and above, but not for 8 or
// 0.
TEST(ServerProgressTest, MajorVersionDecidesChecksum) {
    struct Case {
        const char* productVersion;
        int major;
        bool checksum;
    };
    const std::vector<Case> cases = {
        {"8.00.2039", 8, false},
        {"9.00.5000.00", 9, true},
        {"10.50.6000.34", 10, true},
        {"16.0.1000.6", 16, true},
        {"", 0, false},
        {"unknown", 0, false},
        {" 11.0.2100.60", 11, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.productVersion);
        const int major = ServerMajorVersion(QString::fromUtf8(c.productVersion));
        EXPECT_EQ(major, c.major);
        EXPECT_EQ(ServerKnowsChecksum(major), c.checksum);
    }
}

// The gauge is 20 plus a tenth of the percent, rounded down: 43 gives 24 and 99 gives 29. 120 is
// held at 30 and -5 at 20.
TEST(ServerProgressTest, GaugeCreepsFromTwentyToThirtyInProportion) {
    std::vector<int> gauge;
    for (const int percent : {0, 10, 40, 43, 99, 100, 120, -5})
        gauge.push_back(BackupGaugeWhileRunning(percent));
    EXPECT_EQ(gauge, (std::vector<int>{20, 21, 24, 24, 29, 30, 30, 20}));
    EXPECT_EQ(BackupRunningText(40), QStringLiteral("备份进行中... 40%"));
    EXPECT_EQ(RestoreRunningText(40), QStringLiteral("还原进行中... 40%"));
}
