#include <gtest/gtest.h>

#include <QScreen>
#include <QTest>
#include <QWidget>

#include "WindowPlacement.h"

TEST(WindowPlacementTest, CentresWithHalvesRoundedTowardZero) {
    EXPECT_EQ(CentredTopLeft({1024, 768}, {689, 374}), QPoint(168, 197));
    EXPECT_EQ(CentredTopLeft({1025, 769}, {689, 375}), QPoint(168, 197));
    // A window larger than the screen starts left of and above it.
    EXPECT_EQ(CentredTopLeft({640, 480}, {689, 501}), QPoint(-24, -10));
}

// Before it is shown a window has no frame yet: it goes where its designed
// outer size puts it. Shown, the platform reports its frame (offscreen adds a
// thin one), and it is centred once more by that; later moves are the user's.
TEST(WindowPlacementTest, CentresByTheDesignedFrameThenByTheReportedOne) {
    QWidget window;
    window.setFixedSize(681, 346);
    CentreOnScreen(&window);
    const QRect screen = window.screen()->geometry();
    EXPECT_EQ(window.pos(), CentredTopLeft(screen.size(), {689, 374}));

    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry().size() != window.size(); }));
    QTest::qWait(50);
    EXPECT_EQ(window.frameGeometry().topLeft(),
              CentredTopLeft(screen.size(), window.frameGeometry().size()));

    window.move(10, 20);
    QTest::qWait(50);
    EXPECT_EQ(window.pos(), QPoint(10, 20));
}
