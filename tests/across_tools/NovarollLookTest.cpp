#include <gtest/gtest.h>

#include <QApplication>

#include "DesignedLook.h"
#include "NginxServer.h"
#include "NovarollWindow.h"
#include "TempFolder.h"

// Novaroll with the desktop rules its program starts with; nothing listens on the
// update port, so the run ends at once and the window keeps its first caption.
TEST(WindowLookTest, NovarollCaptionsFitInTheStandInFont) {
    UseChineseDesktop(*qApp);
    TempFolder program;
    NovarollWindow updater(program.folder(),
                           QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
    updater.show();
    ExpectCaptionsFitTheDesignedSizes(updater);
}
