#include <gtest/gtest.h>

#include "WindowPlacement.h"

TEST(WindowPlacementTest, CentresWithHalvesRoundedTowardZero) {
    EXPECT_EQ(CentredTopLeft({1024, 768}, {689, 374}), QPoint(168, 197));
    EXPECT_EQ(CentredTopLeft({1025, 769}, {689, 375}), QPoint(168, 197));
    // A window larger than the screen starts left of and above it.
    EXPECT_EQ(CentredTopLeft({640, 480}, {689, 501}), QPoint(-24, -10));
}
