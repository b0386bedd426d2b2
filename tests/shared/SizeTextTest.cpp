/*
 * Checks that SizeText picks its unit from the raw byte count and prints one decimal.
 */
#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "SizeText.h"

TEST(SizeTextTest, OneDecimalInTheLargestUnitBelow1024) {
    // Below 1 GiB stays in MB, so (2^30)-1 bytes rounds to 1024.0 MB.
    const std::pair<qint64, const char*> cases[] = {
        {-1, "未知"},          {0, "0 B"},
        {1023, "1023 B"},      {1024, "1.0 KB"},
        {1536, "1.5 KB"},      {64 << 20, "64.0 MB"},
        {1245184, "1.2 MB"},   {(1LL << 30) - 1, "1024.0 MB"},
        {5LL << 29, "2.5 GB"}, {3LL << 40, "3.0 TB"},
    };
    for (const auto& [bytes, text] : cases) EXPECT_EQ(SizeText(bytes), text) << bytes;
}
