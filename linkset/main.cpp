#include <QApplication>
#include <QFile>

#include "ApplicationTitle.h"
#include "ChineseDesktop.h"
#include "LeftoverTemporaries.h"
#include "LinkServer.h"
#include "ProgramFolder.h"

int main(int argc, char* argv[]) {
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    setApplicationTitle();
    // Held for the whole run; removes what a killed run left (LeftoverTemporaries.h).
    const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString());
    SetvantaWindow window(programFolder());
    window.show();
    return app.exec();
}
