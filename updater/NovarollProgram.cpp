#include "NovarollProgram.h"

#include <QApplication>

#include "Main.h"
#include "ProgramFolder.h"

int RunNovaroll(int& argc, char** argv, const QString& updateHost) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8("在线升级程序"));
    TMainFrm MainFrm(programFolder(), updateHost);
    MainFrm.show();
    return app.exec();
}
