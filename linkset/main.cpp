#include <QApplication>

#include "LinkServer.h"
#include "ProgramFolder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Setvanta"));
    QApplication::setApplicationDisplayName(QString::fromUtf16(u"数据库连接设置"));
    TLinkServerFrm window(programFolder());
    window.show();
    return app.exec();
}
