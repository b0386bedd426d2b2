#include <QApplication>
#include <QFile>
#include <QStringList>
#include <cstdlib>

#include "ApplicationTitle.h"
#include "ChineseDesktop.h"
#include "ConnectionTestRun.h"
#include "LeftoverTemporaries.h"
#include "SetvantaWindow.h"
#include "ProgramFolder.h"
#include "UpdateHostCommand.h"

int main(int argc, char* argv[]) {
    // Before any application object: the command needs no display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (asksForUpdateHost(arguments)) {
        const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString());
        return setUpdateHostCommand(programFolder(), arguments);
    }
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    setApplicationTitle();
    // Held for the whole run; removes what a killed run left (LeftoverTemporaries.h).
    const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString());
    const int code = [&] {
        SetvantaWindow window(programFolder());
        window.show();
        return app.exec();
    }();
    // A connection test the closed window left to end on its own is still
    // inside the database driver: end here, before the exit unloads it.
    if (ConnectionTestRun::anyLeftRunning()) std::_Exit(code);
    return code;
}
