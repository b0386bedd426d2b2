#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolTip>

#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

// Pairs a window with the scripted dialogs it was built with, so a test can queue answers and read
// back what was asked.
struct Window {
    explicit Window(const TempFolder& dir) {
        auto owned = std::make_unique<ScriptedSafrendoDialogs>();
        // The raw pointer is taken before the move, because owned is empty once it has been moved
        // into the window; it stays usable only while frm lives.
        dialogs = owned.get();
        frm = std::make_unique<SafrendoWindow>(dir.folder(), std::move(owned));
    }
    ScriptedSafrendoDialogs* dialogs;
    std::unique_ptr<SafrendoWindow> frm;
};

// Returns the caption a user sees for the four widget kinds the layout table checks; any other
// kind gives an empty string, so a control with a text to check must be one of these.
QString TextOf(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* group = qobject_cast<QGroupBox*>(widget)) return group->title();
    return {};
}

}  // namespace

TEST(MainWindowTest, ControlsStandWhereDesigned) {
    struct Control {
        const char* name;
        const char* parent;
        QRect geometry;
        const char16_t* text;  // null: not checked
        bool readOnly;
    };
    // One row per control: a null parent means the form itself, and readOnly is compared only for
    // line edits; for example RzEdit6 must read "QV_Lodvik" and be read-only, while RzEdit1 is
    // checked for read-only but not for its text.
    const Control controls[] = {
        {"RzPageControl1", nullptr, {8, 8, 667, 315}, nullptr, false},
        {"RzGroupBox1", "TabSheet3", {8, 8, 649, 57}, u"数据库备份", false},
        {"Label2", "RzGroupBox1", {8, 27, 65, 12}, u"备份路径：", false},
        {"RzEdit5", "RzGroupBox1", {64, 24, 551, 20}, u"", false},
        {"RzButton1", "RzGroupBox1", {616, 22, 27, 23}, u"...", false},
        {"RzGroupBox2", "TabSheet3", {8, 72, 649, 121}, u"数据库恢复", false},
        {"Label3", "RzGroupBox2", {8, 27, 65, 12}, u"数据库名：", false},
        {"RzEdit6", "RzGroupBox2", {64, 24, 577, 20}, u"QV_Lodvik", true},
        {"Label7", "RzGroupBox2", {8, 59, 105, 12}, u"数据库本地路径：", false},
        {"RzEdit7", "RzGroupBox2", {101, 56, 540, 20}, u"", true},
        {"Label8", "RzGroupBox2", {8, 91, 105, 12}, u"数据库恢复路径：", false},
        {"RzEdit8", "RzGroupBox2", {101, 88, 514, 20}, u"", false},
        {"RzButton4", "RzGroupBox2", {616, 86, 27, 23}, u"...", false},
        {"Label1", "TabSheet3", {8, 208, 73, 12}, u"进度指示：", false},
        {"GaugeShow", "TabSheet3", {8, 222, 649, 25}, nullptr, false},
        {"RzBitBtn3", "TabSheet3", {8, 256, 97, 25}, u"开始备份", false},
        {"RzBitBtn4", "TabSheet3", {112, 256, 97, 25}, u"开始恢复", false},
        {"RzGroupBox5", "TabSheet1", {8, 8, 649, 89}, u"数据库库备份", false},
        {"Label4", "RzGroupBox5", {8, 27, 81, 12}, u"备份数据库：", false},
        {"RzEdit1", "RzGroupBox5", {80, 24, 561, 20}, nullptr, true},
        {"Label5", "RzGroupBox5", {8, 59, 81, 12}, u"备份到路径：", false},
        {"RzEdit2", "RzGroupBox5", {80, 56, 535, 20}, u"", false},
        {"RzButton2", "RzGroupBox5", {616, 54, 27, 23}, u"...", false},
        {"RzGroupBox6", "TabSheet1", {6, 104, 649, 89}, u"数据库库恢复", false},
        {"Label6", "RzGroupBox6", {8, 27, 81, 12}, u"数据库路径：", false},
        {"RzEdit3", "RzGroupBox6", {80, 24, 535, 20}, u"", false},
        {"RzButton3", "RzGroupBox6", {616, 22, 27, 23}, u"...", false},
        {"Label10", "RzGroupBox6", {8, 59, 81, 12}, u"恢复数据库：", false},
        {"RzEdit4", "RzGroupBox6", {80, 56, 561, 20}, nullptr, true},
        {"Label11", "TabSheet1", {8, 208, 65, 12}, u"进度指示：", false},
        {"ProgressBar1", "TabSheet1", {8, 224, 649, 25}, nullptr, false},
        {"RzBitBtn1", "TabSheet1", {8, 256, 97, 25}, u"开始备份", false},
        {"RzBitBtn2", "TabSheet1", {112, 256, 97, 25}, u"开始恢复", false},
        {"RzStatusBar1", nullptr, {0, 327, 681, 19}, nullptr, false},
        {"RzStatusPane1", "RzStatusBar1", {0, 0, 681, 19}, u"准备就绪。", false},
    };
    TempFolder dir;
    Window w(dir);
    SafrendoWindow& frm = *w.frm;
    frm.show();
    // The status bar's row fixes the height: 327 plus 19 gives 346, and its width of 681 matches
    // the form's.
    EXPECT_EQ(frm.size(), QSize(681, 346));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    EXPECT_EQ(frm.minimumSize(), frm.maximumSize());
    EXPECT_FALSE(frm.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(frm.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_EQ(frm.windowTitle(),
              QString::fromUtf16(u"Qarvel软件数据库备份与恢复工具 - Dormivo管理系统"));

    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* widget = frm.findChild<QWidget*>(QString::fromLatin1(c.name));
        // ASSERT returns from the test, so the first control not found ends the check instead of
        // dereferencing null below.
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->geometry(), c.geometry);
        // No parent named: the form itself, which carries its designed name.
        EXPECT_EQ(widget->parentWidget()->objectName(),
                  QString::fromLatin1(c.parent ? c.parent : "MainFrm"));
        // For top-level rows the parent must be the form object itself and not merely some widget
        // that carries the name MainFrm.
        if (c.parent == nullptr) {
            EXPECT_EQ(widget->parentWidget(), &frm);
        }
        if (c.text) {
            EXPECT_EQ(TextOf(widget), QString::fromUtf16(c.text));
        }
        if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            EXPECT_EQ(edit->isReadOnly(), c.readOnly);
        }
    }

    auto* pages = frm.findChild<QTabWidget*>("RzPageControl1");
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->widget(0)->objectName(), "TabSheet3");
    EXPECT_EQ(pages->tabText(0), QString::fromUtf16(u"SQL Server2000数据库备份与恢复"));
    EXPECT_EQ(pages->widget(1)->objectName(), "TabSheet1");
    EXPECT_EQ(pages->tabText(1), QString::fromUtf16(u"ACCESS数据库备份与恢复"));

    // Both pages' bars say how far they are the same way, from 0% on.
    for (const char* name : {"GaugeShow", "ProgressBar1"}) {
        auto* bar = frm.findChild<QProgressBar*>(name);
        EXPECT_EQ(bar->minimum(), 0) << name;
        EXPECT_EQ(bar->maximum(), 100) << name;
        EXPECT_EQ(bar->value(), 0) << name;
        EXPECT_TRUE(bar->isTextVisible()) << name;
        EXPECT_EQ(bar->text(), "0%") << name;
        // Moving the bar to 40 shows that the text follows the value as a percentage of the 0 to
        // 100 range.
        bar->setValue(40);
        EXPECT_EQ(bar->text(), "40%") << name;
    }
}

TEST(MainWindowTest, FolderPickersFillTheirEditOnlyWhenChosen) {
    TempFolder dir;
    Window w(dir);
    w.frm->sqlBackupFolderEdit->setText(QStringLiteral("kept"));
    w.frm->accessBackupFolderEdit->setText(QStringLiteral("kept too"));
    // Answers are used in click order, and an empty QString stands for a cancel: cancel then
    // "D:\sql" for the SQL button, cancel then "/" for the Access button.
    w.dialogs->answers = {QString(), QStringLiteral("D:\\sql"), QString(), QStringLiteral("/")};
    w.frm->sqlBackupFolderButton->click();
    EXPECT_EQ(w.frm->sqlBackupFolderEdit->text(), "kept");
    w.frm->sqlBackupFolderButton->click();
    EXPECT_EQ(w.frm->sqlBackupFolderEdit->text(), "D:\\sql");
    w.frm->accessBackupFolderButton->click();
    EXPECT_EQ(w.frm->accessBackupFolderEdit->text(), "kept too");
    w.frm->accessBackupFolderButton->click();
    EXPECT_EQ(w.frm->accessBackupFolderEdit->text(), "/");
    ASSERT_EQ(w.dialogs->asked.size(), 4u);
    // All four pickers carry the same title, the Access picker included.
    for (const auto& asked : w.dialogs->asked)
        EXPECT_EQ(asked.titleOrFilter, QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。"));
    // The SQL Server folder is the server's, browsed from the field's folder;
    // the Access folder is this machine's, browsed from where its field
    // points, else the program folder.
    EXPECT_EQ(w.dialogs->asked[0].kind, "server folder");
    EXPECT_EQ(w.dialogs->asked[0].start, "kept");
    // The second SQL click still starts from "kept", because the first click was cancelled and
    // left the edit as it was.
    EXPECT_EQ(w.dialogs->asked[1].start, "kept");
    EXPECT_EQ(w.dialogs->asked[2].kind, "folder");
    // "kept too" is not an existing folder, so the Access picker falls back to the program folder,
    // and it does so on both clicks since the cancel kept that text.
    EXPECT_EQ(w.dialogs->asked[2].start, dir.folder());
    EXPECT_EQ(w.dialogs->asked[3].start, dir.folder());
}

TEST(MainWindowTest, TheAccessFolderPickerOpensWhereItsFieldPoints) {
    TempFolder dir;
    ASSERT_TRUE(QDir(dir.folder()).mkpath(QStringLiteral("backups/2026")));
    const QString backups = QDir::cleanPath(dir.folder() + QStringLiteral("/backups"));
    // Each case pairs a field text with the folder the picker must open on: the field itself when
    // it exists, its nearest existing parent otherwise, and the program folder for an empty,
    // relative or wholly missing path.
    const struct {
        QString field;
        QString start;
    } cases[] = {
        {QString(), dir.folder()},
        {backups, backups},
        {backups + QStringLiteral("/"), backups},
        {backups + QStringLiteral("/2027/nightly"), backups},  // not made yet
        {QStringLiteral("relative/folder"), dir.folder()},
        {QStringLiteral("/no-such-top-folder/x"), dir.folder()},
    };
    for (const auto& c : cases) {
        // A fresh window per case, so each one's asked list holds only that click.
        Window w(dir);
        w.frm->accessBackupFolderEdit->setText(c.field);
        w.dialogs->answers = {QString()};
        w.frm->accessBackupFolderButton->click();
        ASSERT_EQ(w.dialogs->asked.size(), 1u);
        EXPECT_EQ(w.dialogs->asked[0].start, c.start) << c.field.toStdString();
    }
}

// Two picks, then two cancels: the cancels must leave the first picks in the edits, and the later
// pickers must start from those picks.
TEST(MainWindowTest, FilePickersKeepTextOnCancel) {
    TempFolder dir;
    Window w(dir);
    w.dialogs->answers = {QStringLiteral("/srv/a.dat"), QStringLiteral("D:\\bak\\b.bak"), QString(),
                          QString()};
    w.frm->accessRestoreFileButton->click();
    w.frm->restoreFileButton->click();
    w.frm->accessRestoreFileButton->click();
    w.frm->restoreFileButton->click();
    EXPECT_EQ(w.frm->accessRestoreFileEdit->text(), "/srv/a.dat");
    EXPECT_EQ(w.frm->restoreFileEdit->text(), "D:\\bak\\b.bak");
    ASSERT_EQ(w.dialogs->asked.size(), 4u);
    EXPECT_EQ(w.dialogs->asked[0].kind, "file");
    EXPECT_EQ(w.dialogs->asked[0].titleOrFilter, "DAT file(*.dat)");
    EXPECT_EQ(w.dialogs->asked[0].start, "");
    // The backup file is the server's, browsed from the field's folder.
    EXPECT_EQ(w.dialogs->asked[1].kind, "server backup");
    EXPECT_EQ(w.dialogs->asked[1].titleOrFilter, QString::fromUtf16(u"选择备份文件（*.bak）"));
    EXPECT_EQ(w.dialogs->asked[1].start, "");
    EXPECT_EQ(w.dialogs->asked[2].titleOrFilter, "DAT file(*.dat)");
    // The second Access picker starts at the file chosen before, with the path given whole.
    EXPECT_EQ(w.dialogs->asked[2].start, "/srv/a.dat");
    // The server backup picker starts from the folder part of the chosen file, keeping its
    // trailing backslash.
    EXPECT_EQ(w.dialogs->asked[3].start, "D:\\bak\\");
}

TEST(MainWindowTest, ClosingWritesBothFoldersEvenWhenEmpty) {
    struct Case {
        const char* before;
        const char* sqlFolder;
        const char* accessFolder;
    };
    // A null before means no MySet.ini exists when the window opens; each case checks that a close
    // writes both folders, the empty ones included.
    const Case cases[] = {
        {nullptr, "D:\\bak", "/srv/acc"},
        {nullptr, "", ""},
        // Not loaded at start-up because LinkSql is not "1", so the stored
        // folders are overwritten with what the edits hold.
        {"[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nSQLBakPath=old sql\r\nACCBakPath=old acc\r\n", "",
         ""},
        {"[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nSQLBakPath=old sql\r\nACCBakPath=old acc\r\n", "",
         "新的"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before ? c.before : "no MySet.ini");
        TempFolder dir;
        // Each case gets its own folder, so no file is left over from an earlier case.
        if (c.before) dir.write("MySet.ini", c.before);
        Window w(dir);
        w.frm->sqlBackupFolderEdit->setText(QString::fromUtf8(c.sqlFolder));
        w.frm->accessBackupFolderEdit->setText(QString::fromUtf8(c.accessFolder));
        w.frm->show();
        EXPECT_TRUE(w.frm->close());
        EXPECT_FALSE(w.frm->isVisible());
        EXPECT_TRUE(w.dialogs->errors.isEmpty());
        SettingsFile settings(SettingsFile::pathInFolder(dir.folder()));
        // The default "missing" tells an absent key from an empty value, so an empty edit must
        // still be written as an empty key.
        EXPECT_EQ(settings.readText("DBBak", "SQLBakPath", "missing"),
                  QString::fromUtf8(c.sqlFolder));
        EXPECT_EQ(settings.readText("DBBak", "ACCBakPath", "missing"),
                  QString::fromUtf8(c.accessFolder));
        if (c.before) {
            // Only the two folders are rewritten: the LINKFLAG value already in the file survives
            // the save.
            EXPECT_EQ(settings.readText("LINKFLAG", "LinkSql", ""), "0");
        }
    }
}

namespace {

// A MySet.ini nobody may write, holding kOldSettings.
const QByteArray kOldSettings = "[DBBak]\r\nSQLBakPath=old\r\n";
void WriteReadOnlySettings(TempFolder& dir) {
    dir.write("MySet.ini", kOldSettings);
    // Mode 0444 leaves the file readable but not writable, so the window loads it and then fails
    // to save it.
    ASSERT_EQ(::chmod(dir.file("MySet.ini").toLocal8Bit().constData(), 0444), 0);
}

// The window shown with a new SQL Server folder typed in, which a close must
// save: the first close cannot, and keeps the window open.
void TypeANewFolderAndClose(Window& w) {
    w.frm->sqlBackupFolderEdit->setText(QStringLiteral("new"));
    w.frm->show();
    EXPECT_FALSE(w.frm->close());
}

}  // namespace

TEST(MainWindowTest, ReadOnlySettingsKeepTheWindowOpenWithTheError) {
    TempFolder dir;
    WriteReadOnlySettings(dir);
    Window w(dir);
    TypeANewFolderAndClose(w);
    EXPECT_TRUE(w.frm->isVisible());
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_EQ(w.dialogs->errors[0],
              QString::fromUtf8("无法写入设置文件 %1，本次的备份路径没有保存。"
                                "请检查该文件和它所在的文件夹是否允许写入。")
                  .arg(QDir::cleanPath(dir.file("MySet.ini"))));
    // The failed save leaves the file byte for byte as it was.
    EXPECT_EQ(dir.read("MySet.ini"), kOldSettings);

    // Once the file can be written again, the close goes through.
    ASSERT_EQ(::chmod(dir.file("MySet.ini").toLocal8Bit().constData(), 0644), 0);
    // With write permission back, the same window saves and closes with no new error.
    EXPECT_TRUE(w.frm->close());
    EXPECT_EQ(
        SettingsFile(SettingsFile::pathInFolder(dir.folder())).readText("DBBak", "SQLBakPath", ""),
        "new");
}

// A settings file that stays unwritable is reported on the first close only;
// the next close closes, and the file is left as it was.
TEST(MainWindowTest, UnwritableSettingsAreReportedOnceThenTheWindowCloses) {
    TempFolder dir;
    WriteReadOnlySettings(dir);
    Window w(dir);
    TypeANewFolderAndClose(w);
    // The second close goes through although the file is still read-only, and it raises no second
    // error.
    EXPECT_TRUE(w.frm->close());
    EXPECT_FALSE(w.frm->isVisible());
    EXPECT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_EQ(dir.read("MySet.ini"), kOldSettings);
}

// A MySet.ini over 1 MiB is not read: the window opens on its defaults and the
// status line says why; the file is never replaced, and the close says so once.
TEST(MainWindowTest, SettingsFileOverOneMebibyteIsNotRead) {
    TempFolder dir;
    const QByteArray head = "[DBBak]\r\nACCBakPath=D:\\bak\r\n;";
    // The padding makes the file (1 << 20) + 1 bytes in all, 1048577, exactly one byte over 1 MiB,
    // with a real ACCBakPath line at its head.
    const QByteArray file = head + QByteArray((1 << 20) + 1 - head.size(), 'x');
    dir.write("MySet.ini", file);
    Window w(dir);
    EXPECT_EQ(w.frm->statusPane->text(),
              QString::fromUtf8("设置文件 MySet.ini 大于 1 MB，未读取，使用默认设置。"));
    // The folder in the head is not applied, which shows the file was not read at all.
    EXPECT_NE(w.frm->accessBackupFolderEdit->text(), QStringLiteral("D:\\bak"));
    w.frm->show();
    // The first close reports that the file cannot be saved and stays open; the second closes, and
    // the file is left untouched.
    EXPECT_FALSE(w.frm->close());
    EXPECT_TRUE(w.frm->close());
    ASSERT_EQ(w.dialogs->errors.size(), 1);
    EXPECT_EQ(w.dialogs->errors[0],
              QString::fromUtf8("无法写入设置文件 %1，本次的备份路径没有保存。"
                                "该文件大于 1 MB，不是本工具的设置文件，未改动它。")
                  .arg(QDir::cleanPath(dir.file("MySet.ini"))));
    EXPECT_EQ(dir.read("MySet.ini"), file);
}

// A text longer than the pane shows what fits; the tooltip holds the whole
// text, and a double click shows it where it can be selected.
TEST(MainWindowTest, TheWholeStatusTextIsReachableFromThePane) {
    TempFolder dir;
    Window w(dir);
    w.frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.frm.get()));
    const QString longText =
        QString::fromUtf16(u"备份失败：") +
        "Cannot open backup device 'D:\\a very long folder name\\that goes on\\and on\\"
        "QV_Lodvik(2406191530).bak'. Operating system error 3(The system cannot find the path "
        "specified.). BACKUP DATABASE is terminating abnormally.";
    w.frm->statusPane->setText(longText);
    EXPECT_EQ(w.frm->statusPane->text(), longText);
    // Proves the text is wider than the pane, without which the tooltip and double click would
    // prove nothing.
    ASSERT_GT(w.frm->statusPane->fontMetrics().horizontalAdvance(longText),
              w.frm->statusPane->width());

    const QPoint inside(20, 5);
    // A tooltip event at a point inside the pane, with its global position mapped from that point,
    // as the platform would send it.
    QHelpEvent help(QEvent::ToolTip, inside, w.frm->statusPane->mapToGlobal(inside));
    QCoreApplication::sendEvent(w.frm->statusPane, &help);
    EXPECT_EQ(QToolTip::text(), longText);
    // Hidden so the tooltip does not outlast this test.
    QToolTip::hideText();

    QTest::mouseDClick(w.frm->statusPane, Qt::LeftButton, {}, inside);
    // fullTexts records what the double click handed to the dialog that shows the whole text for
    // selection.
    EXPECT_EQ(w.dialogs->fullTexts, QStringList{longText});
}
