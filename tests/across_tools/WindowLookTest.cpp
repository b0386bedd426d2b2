#include <gtest/gtest.h>

#include <QApplication>
#include <QTabWidget>

#include "DesignedLook.h"
#include "LinkServer.h"
#include "Main.h"
#include "TempFolder.h"

// Safrendo and Setvanta with the desktop rules their programs start with.
TEST(WindowLookTest, SafrendoAndSetvantaCaptionsFitInTheStandInFont) {
    UseChineseDesktop(*qApp);
    TempFolder program;
    {
        TMainFrm backup(program.folder());
        backup.show();
        SCOPED_TRACE("Safrendo");
        ExpectCaptionsFitTheDesignedSizes(backup);
        // Both pages, for the screenshots.
        SaveScreenshot(backup, QStringLiteral("Safrendo-access"));
        backup.RzPageControl1->setCurrentWidget(backup.TabSheet3);
        SaveScreenshot(backup, QStringLiteral("Safrendo-sqlserver"));
    }
    TLinkServerFrm settings(program.folder());
    settings.show();
    SCOPED_TRACE("Setvanta");
    ExpectCaptionsFitTheDesignedSizes(settings);
    SaveScreenshot(settings, QStringLiteral("Setvanta"));
}
