#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTabWidget>

#include "DesignedLook.h"
#include "SetvantaWindow.h"
#include "SafrendoWindow.h"
#include "TempFolder.h"

// Safrendo and Setvanta with the desktop rules their programs start with.
TEST(WindowLookTest, SafrendoAndSetvantaCaptionsFitInTheStandInFont) {
    UseChineseDesktop(*qApp);
    TempFolder program;
    {
        SafrendoWindow backup(program.folder());
        backup.show();
        SCOPED_TRACE("Safrendo");
        ExpectCaptionsFitTheDesignedSizes(backup);
    }
    SetvantaWindow settings(program.folder());
    settings.show();
    SCOPED_TRACE("Setvanta");
    ExpectCaptionsFitTheDesignedSizes(settings);
}

// Safrendo's status pane starts at the window's first column; its text starts
// inside it, so that column shows the pane's background and the first stroke
// of "准备就绪。" is whole.
TEST(WindowLookTest, SafrendosStatusTextStartsInsideItsPane) {
    UseChineseDesktop(*qApp);
    TempFolder program;
    SafrendoWindow backup(program.folder());
    backup.show();
    StatusPane* pane = backup.statusPane;
    ASSERT_EQ(pane->mapTo(&backup, QPoint(0, 0)).x(), 0);
    const QImage shot =
        backup.grab(QRect(pane->mapTo(&backup, QPoint(0, 0)), pane->size())).toImage();
    const QRgb background = shot.pixel(shot.width() - 1, shot.height() / 2);
    int firstInk = -1;
    for (int x = 0; x < shot.width() && firstInk < 0; ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixel(x, y) != background) {
                firstInk = x;
                break;
            }
    EXPECT_GE(firstInk, StatusPane::kTextMargin);
    EXPECT_LT(firstInk, StatusPane::kTextMargin + 4) << "the text is not at the pane's start";
}
