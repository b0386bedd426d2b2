#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>

#include "ChineseDesktop.h"
#include "WindowDialogs.h"

namespace {

bool HasChinese(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF) return true;
    return false;
}

// What the open dialog shows in its detail columns for one entry.
struct ShownEntry {
    QString size;
    QString type;
    QString date;
};

ShownEntry Shown(const QFileSystemModel& model, const QString& path) {
    const QModelIndex name = model.index(path);
    return {model.data(name.siblingAtColumn(1)).toString(),
            model.data(name.siblingAtColumn(2)).toString(),
            model.data(name.siblingAtColumn(3)).toString()};
}

}  // namespace

// What a picker showed before it was cancelled.
struct ShownPicker {
    ShownEntry file;
    ShownEntry folder;
    QString title;
};

// Opens a picker with open(), waits until it has listed file and folder,
// saves a picture of it as build/screenshots/<shot>.png and cancels it.
ShownPicker ShowAndCancel(const std::function<void()>& open, const QString& file,
                          const QString& folder, const QString& shot) {
    ShownPicker shown;
    int polls = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        const auto* model = dialog->findChild<QFileSystemModel*>();
        if (!model) return;
        shown.file = Shown(*model, file);
        shown.folder = Shown(*model, folder);
        // The folder is read in the background; a bound keeps a fault from hanging here.
        if (shown.folder.date.isEmpty() && ++polls < 400) return;
        shown.title = dialog->windowTitle();
        dialog->setViewMode(QFileDialog::Detail);
        const QString shots = QStringLiteral(DORMIVO_BINARY_DIR "/screenshots");
        QDir().mkpath(shots);
        dialog->grab().save(shots + '/' + shot + QStringLiteral(".png"));
        dialog->reject();
    });
    poll.start(25);
    open();
    return shown;
}

// The pickers as the tools open them, on a desktop whose locale is C: the
// dates, sizes and types they list are Chinese, as their buttons are.
TEST(FileDialogLookTest, DatesSizesAndTypesAreChineseUnderLangC) {
    // A program a tool starts still gets the user's locale.
    EXPECT_EQ(qgetenv("LANG"), "C");
    EXPECT_FALSE(qEnvironmentVariableIsSet("LC_ALL"));

    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir(QString::fromUtf16(u"备份")));
    const QString folder = dir.path() + QString::fromUtf16(u"/备份");
    const QString file = dir.path() + QStringLiteral("/QV_Lodvik(2603051407).dat");
    const QDateTime written(QDate(2026, 3, 5), QTime(14, 7));
    {
        QFile data(file);
        ASSERT_TRUE(data.open(QIODevice::WriteOnly));
        data.write(QByteArray(300 * 1024, 'x'));
        ASSERT_TRUE(data.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    DesktopDialogs dialogs;

    const ShownPicker filePicker = ShowAndCancel(
        [&] { EXPECT_FALSE(dialogs.chooseFile(nullptr, QStringLiteral("DAT file(*.dat)"), file)); },
        file, folder, QStringLiteral("file-dialog-LANG-C"));
    EXPECT_EQ(filePicker.file.date, chinese.toString(written, QLocale::ShortFormat));
    EXPECT_EQ(filePicker.file.size, chinese.formattedDataSize(300 * 1024));
    EXPECT_TRUE(HasChinese(filePicker.file.type)) << filePicker.file.type.toStdString();
    EXPECT_TRUE(HasChinese(filePicker.folder.type)) << filePicker.folder.type.toStdString();
    EXPECT_TRUE(HasChinese(filePicker.title)) << filePicker.title.toStdString();

    const QString title = QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。");
    const ShownPicker folderPicker = ShowAndCancel(
        [&] { EXPECT_FALSE(dialogs.chooseFolder(nullptr, title, dir.path())); }, file, folder,
        QStringLiteral("folder-dialog-LANG-C"));
    EXPECT_TRUE(HasChinese(folderPicker.folder.type)) << folderPicker.folder.type.toStdString();
    EXPECT_FALSE(folderPicker.folder.date.isEmpty());
    EXPECT_EQ(folderPicker.title, title);
}

int main(int argc, char* argv[]) {
    // A desktop or server in the C locale, as many are.
    qputenv("LANG", "C");
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES", "LANGUAGE"})
        qunsetenv(name);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
