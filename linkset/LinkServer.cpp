/*
 * Builds the connection settings window, fills it from MySet.ini when it is built, and writes it
 * back when the user saves. The constructor calls buildControls, then setFocusOrder, then
 * FormCreate, which loads the file and shows it through showSettings. Saving runs the other way,
 * through settingsFromControls and saveLinkSettings; a failure becomes a warning and leaves the
 * controls untouched. The connection test runs on a ConnectionTestRun, whose finished signal leads
 * to showConnectionTestOutcome. Every message box and the file picker go through FDialogs, so a
 * caller can replace them.
 */
#include "LinkServer.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <initializer_list>

#include "ButtonEdit.h"
#include "ConnectionTestRun.h"
#include "DesignedControls.h"
#include "EncryptDes.h"
#include "LinkSettings.h"
#include "PasswordReveal.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "WindowPlacement.h"

namespace {

// One group per pair: the two exclude each other, and neither is checked until
// the settings are loaded.
QButtonGroup* pairGroup(QWidget* owner, QRadioButton* first, QRadioButton* second) {
    // Parented to the window, so the group is freed with it.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(first);
    group->addButton(second);
    return group;
}

// Builds an Information box from UTF-16 literals, used for the save button's two prompts.
ShownMessage information(const char16_t* caption, const char16_t* text) {
    return {QMessageBox::Information, QString::fromUtf16(caption), QString::fromUtf16(text)};
}

}  // namespace

// A null dialogs pointer is replaced by DesktopDialogs here, so FDialogs is never null after
// construction.
TLinkServerFrm::TLinkServerFrm(const QString& programFolder, std::shared_ptr<WindowDialogs> dialogs,
                               QWidget* parent, int connectionTestSeconds)
    : QWidget(parent, kDesignedWindowFlags),
      FProgramFolder(programFolder),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<DesktopDialogs>()),
      FConnectionTest(new ConnectionTestRun(connectionTestSeconds, this)) {
    setObjectName(QStringLiteral("LinkServerFrm"));
    SetUpDesignedWindow(this, QString::fromUtf16(u"数据库连接设置"), 435, 377);
    // The window paints the palette's Button colour as its background; without
    // setAutoFillBackground the new Window colour would not be drawn.
    QPalette background = palette();
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    // This order is needed: setFocusOrder and FormCreate use the control pointers, which hold
    // nothing until buildControls has run.
    buildControls();
    setFocusOrder();
    FormCreate();
}

void TLinkServerFrm::buildControls() {
    RzGroupBox1 = DesignedGroupBox(this, "RzGroupBox1", u"数据库类型", 8, 8, 417, 49);
    RzRadioButton1 =
        DesignedRadioButton(RzGroupBox1, "RzRadioButton1", u"ACCESS数据库", 8, 24, 97, 17);
    RzRadioButton2 =
        DesignedRadioButton(RzGroupBox1, "RzRadioButton2", u"SQL Server数据库", 136, 24, 115, 17);
    FDatabaseKindGroup = pairGroup(this, RzRadioButton1, RzRadioButton2);
    ConnectionTestButton = PictureButton(RzGroupBox1, "ConnectionTestButton", u"测试连接",
                                         QStyle::SP_DriveNetIcon, 320, 18, 89, 25);

    RzGroupBox2 = DesignedGroupBox(this, "RzGroupBox2", u"连接信息", 8, 64, 417, 89);
    Label1 = DesignedLabel(RzGroupBox2, "Label1", u"服务器：", 8, 27, 57, 12);
    Edit1 = DesignedEdit(RzGroupBox2, "Edit1", 53, 24, 148, 20);
    Label2 = DesignedLabel(RzGroupBox2, "Label2", u"数据库：", 216, 27, 57, 12);
    Edit2 = DesignedEdit(RzGroupBox2, "Edit2", 261, 24, 148, 20);
    Label3 = DesignedLabel(RzGroupBox2, "Label3", u"用户名：", 8, 59, 57, 12);
    Edit3 = DesignedEdit(RzGroupBox2, "Edit3", 53, 56, 148, 20);
    Label4 = DesignedLabel(RzGroupBox2, "Label4", u"密  码：", 216, 59, 57, 12);
    Edit4 = DesignedEdit(RzGroupBox2, "Edit4", 261, 56, 148, 20);
    // Edit4 starts hidden as a password; PasswordReveal below adds the control that shows it.
    Edit4->setEchoMode(QLineEdit::Password);
    // One "*" per character whatever the style would draw, so the length of a
    // fallback password is as visible as the user's own.
    Edit4->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    FPasswordReveal = new PasswordReveal(Edit4);

    RzGroupBox3 = DesignedGroupBox(this, "RzGroupBox3", u"连接数据库", 8, 160, 417, 57);
    RzRadioButton3 =
        DesignedRadioButton(RzGroupBox3, "RzRadioButton3", u"连接当前数据库", 8, 24, 115, 17);
    RzRadioButton4 =
        DesignedRadioButton(RzGroupBox3, "RzRadioButton4", u"连接历史数据库", 144, 24, 115, 17);
    FDatabaseChoiceGroup = pairGroup(this, RzRadioButton3, RzRadioButton4);

    RzGroupBox4 = DesignedGroupBox(this, "RzGroupBox4", u"历史数据库信息", 8, 224, 417, 57);
    // Disabled only until showSettings sets the real state from the loaded settings.
    RzGroupBox4->setEnabled(false);
    Label5 = DesignedLabel(RzGroupBox4, "Label5", u"文件路径：", 8, 27, 65, 12);
    RzButtonEdit1 = Place(new ButtonEdit(RzGroupBox4), "RzButtonEdit1", 64, 24, 345, 20);
    // Hover events make the style repaint the edit and its button as the pointer passes over them.
    RzButtonEdit1->setAttribute(Qt::WA_Hover);

    GroupBox1 = DesignedGroupBox(this, "GroupBox1", u"软件版本", 8, 288, 417, 49);
    RzRadioButton5 = DesignedRadioButton(GroupBox1, "RzRadioButton5", u"单机版软件", 8, 24, 81, 17);
    RzRadioButton6 =
        DesignedRadioButton(GroupBox1, "RzRadioButton6", u"网络版软件", 104, 24, 81, 17);
    FEditionGroup = pairGroup(this, RzRadioButton5, RzRadioButton6);

    RzBitBtn1 =
        PictureButton(this, "RzBitBtn1", u"保存设置", QStyle::SP_DialogSaveButton, 8, 344, 209, 25);
    RzBitBtn2 = PictureButton(this, "RzBitBtn2", u"关闭程序", QStyle::SP_DialogCloseButton, 224,
                              344, 201, 25);

    // Only clicked is connected, which a user click emits and setChecked does not, so showSettings
    // has to set the enabled states itself.
    connect(RzRadioButton1, &QRadioButton::clicked, this, &TLinkServerFrm::RzRadioButton1Click);
    connect(RzRadioButton2, &QRadioButton::clicked, this, &TLinkServerFrm::RzRadioButton2Click);
    connect(RzRadioButton3, &QRadioButton::clicked, this, &TLinkServerFrm::RzRadioButton3Click);
    connect(RzRadioButton4, &QRadioButton::clicked, this, &TLinkServerFrm::RzRadioButton4Click);
    connect(RzButtonEdit1, &ButtonEdit::buttonClicked, this,
            &TLinkServerFrm::RzButtonEdit1ButtonClick);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TLinkServerFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TLinkServerFrm::RzBitBtn2Click);
    connect(ConnectionTestButton, &QPushButton::clicked, this,
            &TLinkServerFrm::ConnectionTestButtonClick);
    // ConnectionTestRun emits finished from a slot that runs in its own thread, the window's, so
    // this slot can show a box directly.
    connect(FConnectionTest, &ConnectionTestRun::finished, this,
            &TLinkServerFrm::showConnectionTestOutcome);
}

TLinkServerFrm::~TLinkServerFrm() {
    // A test still running holds the closing program no longer than its
    // bound, out of sight.
    hide();
    // Deleted here, while the window is hidden, rather than with the other children: its
    // destructor waits at most the test bound for a running test, and after that wait the thread
    // frees itself.
    delete FConnectionTest;
}

// Both follow the database kind: usable only for SQL Server.
void TLinkServerFrm::setConnectionFieldsUsable(bool usable) {
    RzGroupBox2->setEnabled(usable);
    ConnectionTestButton->setEnabled(usable);
}

void TLinkServerFrm::setFocusOrder() {
    // Box by box: the database kind, the connection fields, the two buttons,
    // then the database choice, the history path and the edition.
    const std::initializer_list<QWidget*> order = {
        RzRadioButton1, RzRadioButton2, ConnectionTestButton, Edit1,    Edit2,          Edit3,
        Edit4,          RzBitBtn1,      RzBitBtn2,      RzRadioButton3, RzRadioButton4,
        RzButtonEdit1,  RzRadioButton5, RzRadioButton6,
    };
    // Links each widget to the next, so 14 widgets give 13 setTabOrder calls, the first from
    // RzRadioButton1 to RzRadioButton2.
    QWidget* previous = nullptr;
    for (QWidget* next : order) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    }
}

void TLinkServerFrm::FormCreate() {
    CentreOnScreen(this);
    SettingsFile file(SettingsFile::pathInFolder(FProgramFolder));
    // The size check only schedules a warning; loading still goes on below.
    if (isSettingsFileTooLarge(file.fileName())) {
        // Said once the window is up, so the box has its owner on the screen.
        QTimer::singleShot(0, this, [this] {
            showMessage({QMessageBox::Warning, windowTitle(), settingsFileTooLargeText()});
        });
    }
    // The settings come back together with the state of the stored password, which is checked
    // below.
    const LoadedLinkSettings loaded = loadLinkSettings(file);
    showSettings(loaded.settings);
    file.release();
    if (!loaded.storedPassword.ok()) {
        // The reason is captured by value because loaded is gone by the time the timer fires.
        QTimer::singleShot(0, this, [this, reason = loaded.storedPassword.reason()] {
            showMessage({QMessageBox::Warning, windowTitle(), reason});
        });
    }
}

void TLinkServerFrm::showSettings(const LinkSettings& settings) {
    Edit1->setText(settings.server);
    Edit2->setText(settings.database);
    Edit3->setText(settings.user);
    Edit4->setText(settings.password);
    // Tells the reveal whether Edit4 starts with a password read from the file.
    FPasswordReveal->holdStoredPassword(!settings.password.isEmpty());

    (settings.sqlServer ? RzRadioButton2 : RzRadioButton1)->setChecked(true);
    // Set by hand because setChecked does not emit clicked.
    setConnectionFieldsUsable(settings.sqlServer);
    (settings.historyDatabase ? RzRadioButton4 : RzRadioButton3)->setChecked(true);
    // Same reason: the checked button alone does not enable or disable the history box.
    RzGroupBox4->setEnabled(settings.historyDatabase);
    RzButtonEdit1->setText(settings.historyPath);
    (settings.networkEdition ? RzRadioButton6 : RzRadioButton5)->setChecked(true);
}

LinkSettings TLinkServerFrm::settingsFromControls() const {
    LinkSettings settings;
    settings.server = Edit1->text();
    settings.database = Edit2->text();
    settings.user = Edit3->text();
    settings.password = Edit4->text();
    // Anything but ACCESS counts as SQL Server; showSettings always checks one of the pair, so the
    // two cannot both be unchecked.
    settings.sqlServer = !RzRadioButton1->isChecked();
    settings.historyDatabase = RzRadioButton4->isChecked();
    settings.historyPath = RzButtonEdit1->text();
    settings.networkEdition = RzRadioButton6->isChecked();
    return settings;
}

// ACCESS needs no server login, so the connection fields and the test button turn off.
void TLinkServerFrm::RzRadioButton1Click() {
    if (RzRadioButton1->isChecked()) setConnectionFieldsUsable(false);
}

void TLinkServerFrm::RzRadioButton2Click() {
    if (RzRadioButton2->isChecked()) setConnectionFieldsUsable(true);
}

void TLinkServerFrm::RzRadioButton3Click() {
    if (RzRadioButton3->isChecked()) RzGroupBox4->setEnabled(false);
}

// Only the history database uses the file path, so its box is enabled only with this choice.
void TLinkServerFrm::RzRadioButton4Click() {
    if (RzRadioButton4->isChecked()) RzGroupBox4->setEnabled(true);
}

// A cancelled picker returns no value and leaves the path as it was.
void TLinkServerFrm::RzButtonEdit1ButtonClick() {
    const std::optional<QString> chosen =
        FDialogs->chooseFile(this, QString::fromUtf16(u"数据库文件(*.mdb)"), QString());
    if (chosen) RzButtonEdit1->setText(*chosen);
}

void TLinkServerFrm::RzBitBtn1Click() {
    const LinkSettings settings = settingsFromControls();
    // Checked before the file is opened, so an empty history path writes nothing.
    if (lacksHistoryPath(settings)) {
        showMessage(information(u"提示", u"选择连接历史数据库，历史数据库的路径不能为空！"));
        return;
    }
    SettingsFile file(SettingsFile::pathInFolder(FProgramFolder));
    LinkSaveOutcome outcome;
    // Either error below stops the save before the success box is shown.
    try {
        outcome = saveLinkSettings(file, settings);
    } catch (const SettingsWriteError& error) {
        // The controls stay as they are, so the user can make the file
        // writable and press the button again.
        showMessage({QMessageBox::Warning, windowTitle(), error.message()});
        return;
    } catch (const DesError& error) {
        showMessage({QMessageBox::Warning, windowTitle(), QString::fromUtf8(error.what())});
        return;
    }
    ShownMessage saved = information(u"成功提示", u"数据库设置成功！");
    // When the save narrowed the file to its owner, the success box gains one more line saying so.
    if (outcome.narrowedToOwner) saved.text += u'\n' + narrowedToOwnerText();
    showMessage(saved);
}

// Tests the values as typed, which need not match what was saved.
void TLinkServerFrm::ConnectionTestButtonClick() {
    // A second press while a test runs would only ask the server twice.
    FConnectionTest->start({Edit1->text(), Edit3->text(), Edit4->text(), Edit2->text()});
}

void TLinkServerFrm::showConnectionTestOutcome(const ConnectionCheck& check) {
    // Only Connected is shown as information; every other verdict is a warning.
    const bool connected = check.verdict == ConnectionVerdict::Connected;
    showMessage({connected ? QMessageBox::Information : QMessageBox::Warning,
                 QString::fromUtf16(u"测试连接"), ConnectionCheckText(check)});
}

// Every box goes through FDialogs, so replacing the dialogs also catches each message.
void TLinkServerFrm::showMessage(const ShownMessage& message) {
    FDialogs->showMessage(this, message);
}

// Closes the window without saving; unsaved edits are lost.
void TLinkServerFrm::RzBitBtn2Click() {
    close();
}
