/*
 * Runs the updater: the application with the Chinese desktop, the window on the program folder,
 * and the event loop's exit code.
 */
#include "NovarollProgram.h"

#include <QApplication>

#include "ChineseDesktop.h"
#include "Main.h"
#include "ProgramFolder.h"

int RunNovaroll(int& argc, char** argv, const QString& updateHost) {
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    QApplication::setApplicationName(QString::fromUtf8("在线升级程序"));
    TMainFrm MainFrm(programFolder(), updateHost);
    MainFrm.show();
    return app.exec();
}
