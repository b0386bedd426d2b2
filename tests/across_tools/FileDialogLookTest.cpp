#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtMath>
#include <functional>

#include "ChineseDesktop.h"
#include "PickerOnScreen.h"
#include "SafrendoWindow.h"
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

// One detail cell of a listed entry as the view draws it: its text, the
// width the text takes in the view's font with the item's margins, and the
// room the column gives it.
struct ShownCell {
    QString text;
    int needed = 0;
    int room = 0;
};

// What a picker showed before it was cancelled.
struct ShownPicker {
    ShownEntry file;
    ShownEntry folder;
    QString title;
    // The size, type and date cells of the entry asked for by cellsOf.
    std::vector<ShownCell> cells;
    // How wide the list's visible part is, and where its columns end.
    int viewportWidth = 0;
    int columnsEnd = 0;
};

std::vector<ShownCell> CellsOf(const QTreeView& view, const QFileSystemModel& model,
                               const QString& path) {
    // Fractions count: a text a fraction wider than its cell is elided.
    const QFontMetricsF metrics(view.font());
    const int margin = view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
    std::vector<ShownCell> cells;
    for (int column = 1; column <= 3; ++column) {
        const QModelIndex cell = model.index(path).siblingAtColumn(column);
        const QString text = model.data(cell).toString();
        cells.push_back({text, qCeil(metrics.horizontalAdvance(text)) + 2 * margin,
                         view.visualRect(cell).width()});
    }
    return cells;
}

// Opens a picker with open(), waits until it has listed file and folder,
// notes what it shows and cancels it. cellsOf names the entry whose detail
// cells are measured, if any.
ShownPicker ShowAndCancel(const std::function<void()>& open, const QString& file,
                          const QString& folder, const QString& cellsOf = {}) {
    ShownPicker shown;
    WhilePickerShows(open, cellsOf == file ? file : folder, cellsOf, [&](QFileDialog& dialog) {
        const auto* model = dialog.findChild<QFileSystemModel*>();
        shown.file = Shown(*model, file);
        shown.folder = Shown(*model, folder);
        shown.title = dialog.windowTitle();
        if (!cellsOf.isEmpty()) {
            const auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
            shown.cells = CellsOf(*view, *model, cellsOf);
            shown.viewportWidth = view->viewport()->width();
            shown.columnsEnd = view->header()->length();
        }
    });
    return shown;
}

// The pickers as the tools open them, on a desktop whose locale is C or
// Chinese: the dates, sizes and types they list are Chinese, as their buttons
// are.
TEST(FileDialogLookTest, DatesSizesAndTypesAreChinese) {
    // A program a tool starts still gets the user's locale.
    EXPECT_EQ(qgetenv("LANG"), DesktopLang());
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
        file, folder);
    EXPECT_EQ(filePicker.file.date, chinese.toString(written, QLocale::ShortFormat));
    EXPECT_EQ(filePicker.file.size, chinese.formattedDataSize(300 * 1024));
    EXPECT_TRUE(HasChinese(filePicker.file.type)) << filePicker.file.type.toStdString();
    EXPECT_TRUE(HasChinese(filePicker.folder.type)) << filePicker.folder.type.toStdString();
    EXPECT_TRUE(HasChinese(filePicker.title)) << filePicker.title.toStdString();

    const QString title = QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。");
    const ShownPicker folderPicker =
        ShowAndCancel([&] { EXPECT_FALSE(dialogs.chooseFolder(nullptr, title, dir.path())); }, file,
                      folder);
    EXPECT_TRUE(HasChinese(folderPicker.folder.type)) << folderPicker.folder.type.toStdString();
    EXPECT_FALSE(folderPicker.folder.date.isEmpty());
    EXPECT_EQ(folderPicker.title, title);
}

// The Access page's pickers, opened with its buttons, on a backup made
// yesterday: the date with its time, the size and the type of its row are
// shown whole, each column at least as wide as its text in the list's font,
// and the columns fit the dialog.
TEST(FileDialogLookTest, AccessPickersShowWholeDatesSizesAndTypes) {
    const AccessPickerScene scene;
    ASSERT_TRUE(scene.made);
    const QString& folder = scene.folder;
    const QString& file = scene.file;
    SafrendoWindow window(scene.program.path() + '/', std::make_shared<DesktopSafrendoDialogs>());
    window.accessBackupFolderEdit->setText(scene.backups.path());
    window.show();

    struct Picker {
        const char* name;
        QPushButton* button;
        QString entry;
    };
    const Picker pickers[] = {
        {"backup folder", window.accessBackupFolderButton, folder},
        {"restore file", window.accessRestoreFileButton, file},
    };
    for (const Picker& picker : pickers) {
        SCOPED_TRACE(picker.name);
        const ShownPicker shown =
            ShowAndCancel([&] { picker.button->click(); }, file, folder, picker.entry);
        ASSERT_EQ(shown.cells.size(), 3u);
        // A folder has no size; its type and date are there to see.
        for (size_t cell = picker.entry == folder ? 1 : 0; cell < shown.cells.size(); ++cell)
            EXPECT_FALSE(shown.cells[cell].text.isEmpty()) << cell;
        for (const ShownCell& cell : shown.cells)
            EXPECT_GE(cell.room, cell.needed) << cell.text.toStdString();
        EXPECT_LE(shown.columnsEnd, shown.viewportWidth);
    }
}

int main(int argc, char* argv[]) {
    const QTemporaryDir home;
    SpeakDesktopLang(home);
    UseChineseLocale();
    QApplication app(argc, argv);
    UseChineseDesktop(app);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
