#include "Main.h"

#include <QApplication>

#include "ProgramFolder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QString::fromUtf16(u"QarvelDormivo管理数据库工具"));
    TMainFrm window(programFolder());
    window.show();
    return app.exec();
}
