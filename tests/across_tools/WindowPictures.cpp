// Writes a picture of each window of the three tools, as their programs open
// them on a fresh program folder, for a person to look at:
//   build/tests/across_tools/window_pictures [FOLDER]
// FOLDER defaults to build/screenshots. Not a test: it asserts nothing. The
// tests that check how the windows look are WindowLookTest and the layout
// tables of each tool.
#include <QApplication>
#include <QDir>
#include <QTabWidget>
#include <QTextStream>
#include <cstdio>

#include "ChineseDesktop.h"
#include "SetvantaWindow.h"
#include "NginxServer.h"
#include "NovarollWindow.h"
#include "SafrendoWindow.h"
#include "StoredPassword.h"
#include "TempFolder.h"

namespace {

bool Save(QWidget& window, const QString& folder, const QString& name) {
    const QString file = folder + '/' + name + QStringLiteral(".png");
    const bool saved = window.grab().save(file);
    QTextStream(saved ? stdout : stderr) << (saved ? "" : "cannot write ") << file << Qt::endl;
    return saved;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(DORMIVO_BINARY_DIR "/screenshots");
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot make " << folder << Qt::endl;
        return 1;
    }
    TempFolder program;
    bool saved = true;
    {
        SafrendoWindow backup(program.folder());
        backup.show();
        backup.pages->setCurrentWidget(backup.sqlServerPage);
        saved &= Save(backup, folder, QStringLiteral("Safrendo-sqlserver"));
        backup.pages->setCurrentWidget(backup.accessPage);
        saved &= Save(backup, folder, QStringLiteral("Safrendo-access"));
    }
    {
        SetvantaWindow settings(program.folder());
        settings.show();
        saved &= Save(settings, folder, QStringLiteral("Setvanta"));
    }
    {
        // Every box in use: SQL Server with a stored login, the history
        // database and the network edition.
        TempFolder filled;
        filled.write(QStringLiteral("MySet.ini"),
                     "[QV_DBSET]\r\nQV_SN=db.example\r\nQV_DBN=QV_Lodvik\r\nQV_UN=sa\r\n"
                     "QV_PW=" + EncryptPasswordForStorage(QStringLiteral("secret")).toLatin1() +
                         "\r\n[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=1\r\n"
                         "LinkStr=/srv/dormivo/history/QV_Lodvik.mdb\r\nSoftVer=1\r\n");
        SetvantaWindow settings(filled.folder());
        settings.show();
        saved &= Save(settings, folder, QStringLiteral("Setvanta-sqlserver"));
    }
    {
        // Nothing listens on the update port: the run ends at once and the
        // window keeps its first caption.
        NovarollWindow updater(program.folder(),
                               QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort()));
        updater.show();
        saved &= Save(updater, folder, QStringLiteral("Novaroll"));
    }
    return saved ? 0 : 1;
}
