#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QStringList>
#include <QTextStream>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BackgroundServerFileBrowser.h"
#include "BackupRetention.h"
#include "CatalogueListing.h"
#include "ChineseDesktop.h"
#include "LeftoverTemporaries.h"
#include "ProgramFolder.h"
#include "SafrendoCommand.h"
#include "SafrendoWindow.h"
#include "SecondCopySettings.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "UnattendedBackup.h"

namespace {
// The folders a run tidies beside the program folder: the saved Access
// backup folder, where a killed backup may have left its temporary file.
std::vector<FolderOfOwnFiles> BackupFoldersToTidy() {
    const QString settingsPath = SettingsFile::pathInFolder(programFolder());
    if (isSettingsFileTooLarge(settingsPath)) return {};
    return {AccessBackupFolderToTidy(SettingsFile(settingsPath).readText(kAccBakPath, QString()))};
}

// The command-line runs need no display: they make no window, so a plain
// application object serves and no display platform is loaded.
int RunWithoutWindow(const SafrendoCommand& command, int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // A backup run writes into the program folder too (its log), so it holds
    // the folder like the window does (LeftoverTemporaries.h).
    const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString(),
                               BackupFoldersToTidy());
    QTextStream out(stdout);
    QTextStream err(stderr);
    const QString program = programFolder() + QStringLiteral("Safrendo");
    switch (command.mode) {
        case SafrendoCommand::Help:
            out << SafrendoHelpText(program);
            return 0;
        case SafrendoCommand::Invalid:
            err << command.problem << Qt::endl << SafrendoHelpText(program);
            return kBackupNotPossible;
        case SafrendoCommand::List:
            return PrintCatalogue(programFolder(), out, err);
        case SafrendoCommand::SetSecondCopy: {
            const Outcome saved =
                SaveSecondCopyTarget(programFolder(), command.secondCopyUrl,
                                     command.secondCopyEndpoint, command.secondCopyRegion);
            if (!saved.ok()) {
                err << saved.reason() << Qt::endl;
                return kBackupNotPossible;
            }
            out << (command.secondCopyUrl.isEmpty()
                        ? QStringLiteral("不再做第二份备份。")
                        : QStringLiteral("第二份备份的位置已保存：") + command.secondCopyUrl)
                << Qt::endl;
            return 0;
        }
        default:
            return RunUnattendedBackup(programFolder(), command.keep, out, err,
                                       command.stallSeconds);
    }
}
}  // namespace

int main(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const SafrendoCommand command = ParseSafrendoCommand(arguments);
    if (command.mode != SafrendoCommand::Window) return RunWithoutWindow(command, argc, argv);

    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    // The application title names the program in the task bar and in error
    // boxes; as a name rather than a display name it is not appended to the
    // window caption, which stays as designed.
    QApplication::setApplicationName(QString::fromUtf16(u"QarvelDormivo管理数据库工具"));
    // Held for the whole run; removes what a killed run left (LeftoverTemporaries.h).
    const ProgramFolderRun run(QFile::encodeName(programFolder()).toStdString(),
                               BackupFoldersToTidy());
    SafrendoWindow window(programFolder());
    window.show();
    const int code = app.exec();
    // A backup or restore whose server would not let go within the close's
    // bound, or a picker's question left to end on its own: end here, so its
    // thread never runs into the teardown of what it still uses.
    if (window.sqlWorkRunning() || BackgroundServerFileBrowser::anyLeftRunning()) std::_Exit(code);
    return code;
}
