#include "NovarollProgram.h"

#include <QApplication>
#include <QFile>

#include "ChineseDesktop.h"
#include "LeftoverTemporaries.h"
#include "NovarollWindow.h"
#include "ProgramFolder.h"
#include "RunLock.h"
#include "SettingsFile.h"
#include "StartWithoutUpdate.h"
#include "UpdateServerSetting.h"
#include "WindowDialogs.h"

int RunNovaroll(int& argc, char** argv, const QString& builtInHost, const QString& publicKeys,
                const QString& caBundle) {
    const QString folder = programFolder();
    const RunLock lock(folder + QStringLiteral("update"));
    // A second start while a run works here ends at once: the running one
    // installs the files and starts the main program.
    if (lock.standing() == RunLock::Standing::AnotherRun) return 0;
    // Held for the whole run; removes what killed runs of any tool left in the
    // program folder, database/ and update/ (LeftoverTemporaries.h).
    const ProgramFolderRun tools(QFile::encodeName(folder).toStdString());
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    QApplication::setApplicationName(QString::fromUtf8("在线升级程序"));
    if (!lock.held()) {
        DesktopDialogs dialogs;
        return StartWithoutUpdate(folder, lock.unavailableText(), dialogs);
    }
    // Read once at start: the run asks one server from its first page to its
    // last, whatever Setvanta saves meanwhile.
    const QString updateHost =
        UpdateHostToAsk(SettingsFile(SettingsFile::pathInFolder(folder)), builtInHost);
    PageFetchLimits pageLimits;
    DownloadLimits downloadLimits;
    pageLimits.caBundle = downloadLimits.caBundle = caBundle;
    NovarollWindow window(folder, updateHost, pageLimits, downloadLimits,
                           UpdateTrustFromSetting(publicKeys));
    window.show();
    return app.exec();
}
