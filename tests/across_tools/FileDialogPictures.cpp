// Writes a picture of each file picker the tools open, under LANG=C and a
// Chinese locale, for a person to look at:
//   build/tests/across_tools/file_dialog_pictures [FOLDER]
// FOLDER defaults to build/screenshots. Not a test: it asserts nothing. What
// a user sees in the pickers is checked by FileDialogLookTest.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTextStream>
#include <functional>

#include "ChineseDesktop.h"
#include "PickerOnScreen.h"
#include "SafrendoWindow.h"
#include "WindowDialogs.h"

namespace {

// Opens a picker, saves its picture as FOLDER/<name>-LANG-<lang>.png once it
// lists `awaited` in the folder that holds it, and cancels it.
bool SavePicker(const std::function<void()>& open, const QString& awaited, const QString& folder,
                const QString& name) {
    const QString file =
        QStringLiteral("%1/%2-LANG-%3.png").arg(folder, name, QString::fromLatin1(DesktopLang()));
    bool saved = false;
    WhilePickerShows(open, awaited, awaited,
                     [&](QFileDialog& dialog) { saved = dialog.grab().save(file); });
    QTextStream(saved ? stdout : stderr) << (saved ? "" : "cannot write ") << file << Qt::endl;
    return saved;
}

// The pictures under one locale, set before the application object is made.
int PicturesUnderDesktopLang(int argc, char* argv[], const QString& folder) {
    const QTemporaryDir home;
    SpeakDesktopLang(home);
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    const AccessPickerScene scene;
    if (!scene.made) {
        QTextStream(stderr) << "cannot make the folders the pickers open on" << Qt::endl;
        return 1;
    }
    DesktopDialogs dialogs;
    bool saved = SavePicker(
        [&] { dialogs.chooseFile(nullptr, QStringLiteral("DAT file(*.dat)"), scene.file); },
        scene.file, folder, QStringLiteral("file-dialog"));
    saved &= SavePicker(
        [&] {
            dialogs.chooseFolder(nullptr, QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。"),
                                 scene.backups.path());
        },
        scene.folder, folder, QStringLiteral("folder-dialog"));
    SafrendoWindow window(scene.program.path() + '/', std::make_shared<DesktopSafrendoDialogs>());
    window.accessBackupFolderEdit->setText(scene.backups.path());
    window.show();
    saved &= SavePicker([&] { window.accessBackupFolderButton->click(); }, scene.folder,
                        folder, QStringLiteral("access-backup folder"));
    saved &= SavePicker([&] { window.accessRestoreFileButton->click(); }, scene.file,
                        folder, QStringLiteral("access-restore file"));
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral(DORMIVO_BINARY_DIR "/screenshots");
    if (!QDir().mkpath(folder)) {
        QTextStream(stderr) << "cannot make " << folder << Qt::endl;
        return 1;
    }
    if (qEnvironmentVariableIsSet("DORMIVO_TEST_LANG")) return PicturesUnderDesktopLang(argc, argv, folder);
    // One run of this program per locale: Qt reads the locale once.
    int failed = 0;
    for (const char* lang : {"C", "zh_CN.UTF-8"}) {
        qputenv("DORMIVO_TEST_LANG", lang);
        failed |= QProcess::execute(QString::fromLocal8Bit(argv[0]), {folder});
    }
    return failed ? 1 : 0;
}
