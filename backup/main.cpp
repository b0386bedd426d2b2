#include "Main.h"

#include <QApplication>
#include <QFile>
#include <cstdlib>

#include "ChineseDesktop.h"
#include "LeftoverTemporaries.h"
#include "ProgramFolder.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    // The application title names the program in the task bar and in error
    // boxes; as a name rather than a display name it is not appended to the
    // window caption, which stays as designed.
    QApplication::setApplicationName(QString::fromUtf16(u"QarvelDormivo管理数据库工具"));
    // Held for the whole run; removes what a killed run left (LeftoverTemporaries.h).
    const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString());
    TMainFrm window(programFolder());
    window.show();
    const int code = app.exec();
    // A backup or restore whose server would not let go within the close's
    // bound: end here, so its worker never runs into the teardown of what it
    // still uses.
    if (window.sqlWorkRunning()) std::_Exit(code);
    return code;
}
