/*
 * Checks the link-settings window's fixed look and its control behaviour against the designed
 * values: window size and flags, font, centring, each control's parent, place and caption,
 * password echo, radio grouping, tab order, which boxes each choice enables, the browse dialog and
 * the close button. Every test opens a fresh window over the fixture's temporary folder, sometimes
 * after writeIni has put a MySet.ini there. Controls are found by object name through control<>,
 * which throws on a missing name, so a renamed control fails its test instead of dereferencing
 * null. Message boxes land in shown, so tests assert on them as plain data.
 */
#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include "ApplicationTitle.h"
#include "BuildSettings.h"
#include "LinkServerFixture.h"
#include "WindowPlacement.h"

namespace {

// The caption a control shows, whatever kind of control it is.
QString captionOf(const QWidget& widget) {
    // Order matters: a QGroupBox answers with its title, any QAbstractButton (push, radio or tool)
    // with its text, and a QLineEdit falls through to an empty string, which is why edits are
    // checked by type instead of caption.
    if (auto* box = qobject_cast<const QGroupBox*>(&widget)) return box->title();
    if (auto* button = qobject_cast<const QAbstractButton*>(&widget)) return button->text();
    if (auto* label = qobject_cast<const QLabel*>(&widget)) return label->text();
    // For a combo box the caption is the current item, so EncryptionCombo's row expects the choice
    // shown when the file holds no QV_ENCRYPT.
    if (auto* choice = qobject_cast<const QComboBox*>(&widget)) return choice->currentText();
    return QString();
}

}  // namespace

TEST_F(LinkServerTest, WindowIsFixedWithoutMaximiseAndTitled) {
    auto window = openWindow();
    EXPECT_EQ(window->objectName(), QString("LinkServerFrm"));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("数据库连接设置"));
    // Size, minimum and maximum are all equal, so the window cannot be resized; with no maximise
    // hint either, the user can only minimise or close it.
    EXPECT_EQ(window->size(), QSize(435, 377));
    EXPECT_EQ(window->minimumSize(), QSize(435, 377));
    EXPECT_EQ(window->maximumSize(), QSize(435, 377));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    // The stand-in draws at 11 pixels what "宋体" drew at 12.
    EXPECT_EQ(window->font().pixelSize(), 11);

    // Centred by its outer size, each half truncated, whatever place it had;
    // with no window manager to tell the frame, the designed one counts.
    const QSize screen = window->screen()->size();
    // Each half is truncated on its own, which differs from halving the difference: for an outer
    // width of 451 on a 1920-wide screen this gives 960 - 225 = 735, not (1920 - 451) / 2 = 734.
    const QSize outer = window->size() + kDesignedFrame;
    EXPECT_EQ(window->pos(), QPoint(screen.width() / 2 - outer.width() / 2,
                                    screen.height() / 2 - outer.height() / 2));
}

TEST_F(LinkServerTest, ApplicationTitleIsNotAppendedToCaptions) {
    // The application name is process-wide, so it is kept here and put back at the end for the
    // tests that follow.
    const QString before = QGuiApplication::applicationName();
    setApplicationTitle();
    EXPECT_EQ(QGuiApplication::applicationName(), QString::fromUtf8("数据库连接设置"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString::fromUtf8("数据库连接设置"));
    // With no display name of its own, the display name follows the name; a
    // display name set apart would be appended to "提示" and "成功提示".
    QGuiApplication::setApplicationName(QStringLiteral("probe"));
    // Setting only the name must change the display name as well; had setApplicationTitle set a
    // separate display name, this would still read the title.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("probe"));
    // Restores the name saved at the start so this test leaves no global change behind.
    QGuiApplication::setApplicationName(before);
}

TEST_F(LinkServerTest, EveryControlSitsInItsBoxWithItsCaption) {
    // One row per control: its object name, the object name of its direct parent, its caption
    // (nullptr marks a line edit) and its geometry in the parent's coordinates.
    const struct {
        const char* name;
        const char* parent;
        const char* caption;  // nullptr for edits
        QRect place;
    } controls[] = {
        {"RzGroupBox1", "LinkServerFrm", "数据库类型", {8, 8, 417, 49}},
        {"RzRadioButton1", "RzGroupBox1", "ACCESS数据库", {8, 24, 97, 17}},
        {"RzRadioButton2", "RzGroupBox1", "SQL Server数据库", {136, 24, 115, 17}},
        // Added in the room right of the choice it tests; nothing moves.
        {"ConnectionTestButton", "RzGroupBox1", "测试连接", {320, 18, 89, 25}},
        {"RzGroupBox2", "LinkServerFrm", "连接信息", {8, 64, 417, 89}},
        {"Label1", "RzGroupBox2", "服务器：", {8, 27, 57, 12}},
        {"Edit1", "RzGroupBox2", nullptr, {53, 24, 148, 20}},
        {"Label2", "RzGroupBox2", "数据库：", {216, 27, 57, 12}},
        {"Edit2", "RzGroupBox2", nullptr, {261, 24, 148, 20}},
        {"Label3", "RzGroupBox2", "用户名：", {8, 59, 57, 12}},
        {"Edit3", "RzGroupBox2", nullptr, {53, 56, 148, 20}},
        {"Label4", "RzGroupBox2", "密  码：", {216, 59, 57, 12}},
        {"Edit4", "RzGroupBox2", nullptr, {261, 56, 148, 20}},
        {"RzGroupBox3", "LinkServerFrm", "连接数据库", {8, 160, 417, 57}},
        {"RzRadioButton3", "RzGroupBox3", "连接当前数据库", {8, 24, 115, 17}},
        {"RzRadioButton4", "RzGroupBox3", "连接历史数据库", {144, 24, 115, 17}},
        // Added in the room right of the database choice; nothing moves. A
        // file without QV_ENCRYPT shows its default.
        {"EncryptionLabel", "RzGroupBox3", "登录加密：", {262, 27, 57, 12}},
        {"EncryptionCombo", "RzGroupBox3", "尽量加密", {320, 22, 89, 20}},
        {"RzGroupBox4", "LinkServerFrm", "历史数据库信息", {8, 224, 417, 57}},
        {"Label5", "RzGroupBox4", "文件路径：", {8, 27, 65, 12}},
        {"RzButtonEdit1", "RzGroupBox4", nullptr, {64, 24, 345, 20}},
        {"GroupBox1", "LinkServerFrm", "软件版本", {8, 288, 417, 49}},
        {"RzRadioButton5", "GroupBox1", "单机版软件", {8, 24, 81, 17}},
        {"RzRadioButton6", "GroupBox1", "网络版软件", {104, 24, 81, 17}},
        // Added in the room right of the edition choice, lined up with Edit2
        // and Edit4 above; nothing moves.
        {"UpdateHostLabel", "GroupBox1", "升级服务器：", {192, 27, 69, 12}},
        {"UpdateHostEdit", "GroupBox1", nullptr, {261, 24, 148, 20}},
        {"RzBitBtn1", "LinkServerFrm", "保存设置", {8, 344, 209, 25}},
        {"RzBitBtn2", "LinkServerFrm", "关闭程序", {224, 344, 201, 25}},
    };
    auto window = openWindow();
    for (const auto& c : controls) {
        // One loop covers every row, so the trace names the control that failed.
        SCOPED_TRACE(c.name);
        const QWidget* widget = control<QWidget>(*window, c.name);
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString(c.parent));
        // Geometry is relative to the parent, so {8, 24, 97, 17} for RzRadioButton1 is a place
        // inside RzGroupBox1, not inside the window.
        EXPECT_EQ(widget->geometry(), c.place);
        if (c.caption)
            EXPECT_EQ(captionOf(*widget), QString::fromUtf8(c.caption));
        else
            EXPECT_NE(qobject_cast<const QLineEdit*>(widget), nullptr);
    }
    // Empty, the field shows in grey the server the updater then asks.
    EXPECT_EQ(control<QLineEdit>(*window, "UpdateHostEdit")->placeholderText(),
              QString::fromUtf8(kUpdateServerHost));
    // The two bottom buttons and the connection test button each carry an icon, drawn at 16 by 16.
    for (const char* name : {"RzBitBtn1", "RzBitBtn2", "ConnectionTestButton"}) {
        const auto* button = control<QPushButton>(*window, name);
        EXPECT_FALSE(button->icon().isNull()) << name;
        EXPECT_EQ(button->iconSize(), QSize(16, 16)) << name;
    }
}

TEST_F(LinkServerTest, PasswordShowsOneStarPerCharacter) {
    auto window = openWindow();
    auto* password = control<QLineEdit>(*window, "Edit4");
    // Password echo alone does not fix the character drawn; the style hint below checks it is '*'.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(
        password->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, password),
        int('*'));
}

// Each pair must be its own exclusive group of exactly two, so choosing a database kind never
// unchecks the history or edition choice.
TEST_F(LinkServerTest, EachRadioPairExcludesItselfAndLoadingChecksOneOfEach) {
    auto window = openWindow();
    const std::pair<const char*, const char*> pairs[] = {
        {"RzRadioButton1", "RzRadioButton2"},
        {"RzRadioButton3", "RzRadioButton4"},
        {"RzRadioButton5", "RzRadioButton6"},
    };
    // Kept to compare the groups after the loop; one shared group would let only one of all six
    // radios be checked.
    std::vector<QButtonGroup*> groups;
    for (const auto& [firstName, secondName] : pairs) {
        SCOPED_TRACE(firstName);
        auto* first = control<QRadioButton>(*window, firstName);
        auto* second = control<QRadioButton>(*window, secondName);
        ASSERT_NE(first->group(), nullptr);
        EXPECT_EQ(first->group(), second->group());
        // Exactly two members, so no other button joins the pair's exclusivity.
        EXPECT_EQ(first->group()->buttons().size(), 2);
        EXPECT_TRUE(first->group()->exclusive());
        groups.push_back(first->group());

        // Unequal checks mean that loading left exactly one of the two checked.
        EXPECT_NE(first->isChecked(), second->isChecked());
        // Clicking the second and then the first shows the exclusion works in both directions.
        second->click();
        EXPECT_TRUE(second->isChecked());
        EXPECT_FALSE(first->isChecked());
        first->click();
        EXPECT_TRUE(first->isChecked());
        EXPECT_FALSE(second->isChecked());
    }
    // Neighbouring pairs must not share a group.
    EXPECT_NE(groups[0], groups[1]);
    EXPECT_NE(groups[1], groups[2]);
}

TEST_F(LinkServerTest, KeyboardFocusGoesBoxByBoxWithTheButtonsAfterTheConnection) {
    auto window = openWindow();
    // The two bottom buttons follow Edit4 directly, ahead of the third box's controls, so focus
    // leaves the connection fields for the save button.
    const QStringList expected = {
        "RzRadioButton1", "RzRadioButton2", "ConnectionTestButton",
        "Edit1",          "Edit2",          "Edit3",
        "Edit4",          "RzBitBtn1",      "RzBitBtn2",
        "RzRadioButton3", "RzRadioButton4", "EncryptionCombo",
        "RzButtonEdit1",  "RzRadioButton5", "RzRadioButton6",
        "UpdateHostEdit",
    };
    QStringList visited;
    QWidget* start = control<QWidget>(*window, "RzRadioButton1");
    QWidget* widget = start;
    // Walks nextInFocusChain from RzRadioButton1, recording only widgets that take Tab focus; it
    // ends back at the start or once 17 names are recorded, so a chain that never returns cannot
    // loop forever.
    do {
        if (widget->focusPolicy() & Qt::TabFocus) visited << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != start && visited.size() <= expected.size());
    EXPECT_EQ(visited, expected);
}

TEST_F(LinkServerTest, ChoicesEnableTheirBoxesAtOnceAndKeepTheirText) {
    // LinkStr is set while LinkSql and LinkDB are absent, so the window opens on the first choice
    // of each pair with both boxes disabled, yet the path is loaded.
    writeIni("[LINKFLAG]\r\nLinkStr=D:\\old\\QV_Lodvik.mdb\r\n");
    auto window = openWindow();
    auto* connection = control<QGroupBox>(*window, "RzGroupBox2");
    auto* history = control<QGroupBox>(*window, "RzGroupBox4");
    auto* server = control<QLineEdit>(*window, "Edit1");
    auto* test = control<QPushButton>(*window, "ConnectionTestButton");
    auto* path = control<QLineEdit>(*window, "RzButtonEdit1");
    auto* browse = control<QToolButton>(*window, "browseButton");

    // Each step clicks one radio and states whether the connection box and the history box must
    // then be usable; each box follows only its own pair, e.g. after RzRadioButton4 then
    // RzRadioButton1 the history box stays enabled while the connection box turns off.
    const struct {
        const char* click;
        bool connectionUsable;
        bool historyUsable;
    } steps[] = {
        {"RzRadioButton2", true, false},  {"RzRadioButton4", true, true},
        {"RzRadioButton1", false, true},  {"RzRadioButton3", false, false},
        {"RzRadioButton3", false, false},  // clicking the checked one again changes nothing
        {"RzRadioButton4", false, true},  {"RzRadioButton2", true, true},
    };
    EXPECT_FALSE(connection->isEnabled());
    EXPECT_FALSE(history->isEnabled());
    for (const auto& step : steps) {
        SCOPED_TRACE(step.click);
        control<QRadioButton>(*window, step.click)->click();
        EXPECT_EQ(connection->isEnabled(), step.connectionUsable);
        // The controls inside each box are checked as well, including browseButton in the path
        // field, so none stays usable while its box is off.
        EXPECT_EQ(server->isEnabled(), step.connectionUsable);
        EXPECT_EQ(test->isEnabled(), step.connectionUsable);
        EXPECT_EQ(history->isEnabled(), step.historyUsable);
        EXPECT_EQ(path->isEnabled(), step.historyUsable);
        EXPECT_EQ(browse->isEnabled(), step.historyUsable);
        // Switching choices never clears or reloads the path text.
        EXPECT_EQ(path->text(), QString("D:\\old\\QV_Lodvik.mdb"));
    }
}

TEST_F(LinkServerTest, BrowseOffersDatabaseFilesAndTakesTheChosenPath) {
    writeIni("[LINKFLAG]\r\nLinkDB=1\r\nLinkStr=D:\\old.mdb\r\n");
    auto window = openWindow();
    auto* path = control<QLineEdit>(*window, "RzButtonEdit1");
    auto* browse = control<QToolButton>(*window, "browseButton");

    const QString chosen = folder.file("历史/QV_Lodvik.mdb");
    // The dialog answers in order: an empty QString, taken as a cancel that leaves the loaded
    // path, then the chosen file.
    dialogs->answers = {QString(), chosen};  // cancelled, then chosen
    browse->click();
    EXPECT_EQ(path->text(), QString("D:\\old.mdb"));

    browse->click();
    EXPECT_EQ(path->text(), chosen);

    // Each click asks exactly once, both times for a file filtered to .mdb.
    ASSERT_EQ(dialogs->asked.size(), 2u);
    for (const ScriptedDialogs::Asked& asked : dialogs->asked) {
        EXPECT_EQ(asked.kind, QString("file"));
        EXPECT_EQ(asked.titleOrFilter, QString::fromUtf8("数据库文件(*.mdb)"));
    }
    // Neither a cancel nor a choice shows a message box.
    EXPECT_TRUE(shown.empty());
}

TEST_F(LinkServerTest, CloseButtonEndsWithoutSaving) {
    writeIni("[LINKFLAG]\r\nLinkSql=0\r\n");
    auto window = openWindow();
    window->show();
    control<QRadioButton>(*window, "RzRadioButton2")->click();
    control<QLineEdit>(*window, "Edit1")->setText("db.example");
    // The server choice and the server name were changed before closing, yet the file keeps its
    // exact bytes and no message is shown.
    control<QPushButton>(*window, "RzBitBtn2")->click();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(iniBytes(), QByteArray("[LINKFLAG]\r\nLinkSql=0\r\n"));
    EXPECT_TRUE(shown.empty());
}
