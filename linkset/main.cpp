#include <QApplication>

#include "ApplicationTitle.h"
#include "ChineseDesktop.h"
#include "LinkServer.h"
#include "ProgramFolder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    setApplicationTitle();
    TLinkServerFrm window(programFolder());
    window.show();
    return app.exec();
}
