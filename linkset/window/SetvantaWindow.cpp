/*
 * Builds the connection-settings window at fixed positions, fills it from the settings file, and
 * turns its controls back into LinkSettings for a save or a test. Loading runs FormCreate, then
 * loadLinkSettings, then showSettings. Saving runs settingsFromControls, the two refusal checks,
 * the lock wait, saveHeld and saveLinkSettings. The controls themselves hold the state between
 * events; the radio clicks only enable or disable groups. Dialogs go through FDialogs, and the
 * connection test runs on ConnectionTestRun, whose finished signal ends in
 * showConnectionTestOutcome.
 */
#include "SetvantaWindow.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <initializer_list>

#include "ApplicationTitle.h"
#include "BuildSettings.h"
#include "ButtonEdit.h"
#include "ConnectionTestRun.h"
#include "DesignedControls.h"
#include "EncryptDes.h"
#include "LinkSettings.h"
#include "PasswordReveal.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "SettingsLockWait.h"
#include "TrustedCertificate.h"
#include "WindowPlacement.h"

namespace {

// One group per pair: the two exclude each other, and neither is checked until
// the settings are loaded.
QButtonGroup* pairGroup(QWidget* owner, QRadioButton* first, QRadioButton* second) {
    // Parented to owner, so the group lives as long as the window.
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(first);
    group->addButton(second);
    return group;
}

// A message with the Information icon, built from two UTF-16 literals.
ShownMessage information(const char16_t* caption, const char16_t* text) {
    return {QMessageBox::Information, QString::fromUtf16(caption), QString::fromUtf16(text)};
}

}  // namespace

// A null dialogs pointer falls back to the desktop dialogs; the test run and the lock wait are
// children of the window.
SetvantaWindow::SetvantaWindow(const QString& programFolder, std::shared_ptr<WindowDialogs> dialogs,
                               QWidget* parent, int connectionTestSeconds)
    : QWidget(parent, kDesignedWindowFlags),
      FProgramFolder(programFolder),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<DesktopDialogs>()),
      FConnectionTest(new ConnectionTestRun(connectionTestSeconds, this)),
      FSettingsLockWait(new SettingsLockWait(this)) {
    setObjectName(QStringLiteral("LinkServerFrm"));
    SetUpDesignedWindow(this, SetvantaTitle(), 435, 377);
    QPalette background = palette();
    // The window's background takes the palette's button colour.
    background.setColor(QPalette::Window, background.color(QPalette::Button));
    setPalette(background);
    setAutoFillBackground(true);

    // The order matters: the tab order needs every control to exist, and FormCreate fills controls
    // built here.
    buildControls();
    setFocusOrder();
    FormCreate();
}

void SetvantaWindow::buildControls() {
    databaseKindGroup = DesignedGroupBox(this, "RzGroupBox1", u"数据库类型", 8, 8, 417, 49);
    accessRadio =
        DesignedRadioButton(databaseKindGroup, "RzRadioButton1", u"ACCESS数据库", 8, 24, 97, 17);
    sqlServerRadio = DesignedRadioButton(databaseKindGroup, "RzRadioButton2", u"SQL Server数据库",
                                         136, 24, 115, 17);
    FDatabaseKindGroup = pairGroup(this, accessRadio, sqlServerRadio);
    ConnectionTestButton = PictureButton(databaseKindGroup, "ConnectionTestButton", u"测试连接",
                                         QStyle::SP_DriveNetIcon, 320, 18, 89, 25);

    sqlServerGroup = DesignedGroupBox(this, "RzGroupBox2", u"连接信息", 8, 64, 417, 89);
    serverLabel = DesignedLabel(sqlServerGroup, "Label1", u"服务器：", 8, 27, 57, 12);
    serverEdit = DesignedEdit(sqlServerGroup, "Edit1", 53, 24, 148, 20);
    databaseLabel = DesignedLabel(sqlServerGroup, "Label2", u"数据库：", 216, 27, 57, 12);
    databaseEdit = DesignedEdit(sqlServerGroup, "Edit2", 261, 24, 148, 20);
    userLabel = DesignedLabel(sqlServerGroup, "Label3", u"用户名：", 8, 59, 57, 12);
    userEdit = DesignedEdit(sqlServerGroup, "Edit3", 53, 56, 148, 20);
    passwordLabel = DesignedLabel(sqlServerGroup, "Label4", u"密  码：", 216, 59, 57, 12);
    passwordEdit = DesignedEdit(sqlServerGroup, "Edit4", 261, 56, 148, 20);
    passwordEdit->setEchoMode(QLineEdit::Password);
    // One "*" per character whatever the style would draw, so a person can
    // count what they typed as on the Windows tool.
    passwordEdit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    // Its constructor leaves the eye usable until showSettings reports a stored password.
    FPasswordReveal = new PasswordReveal(passwordEdit);

    databaseChoiceGroup = DesignedGroupBox(this, "RzGroupBox3", u"连接数据库", 8, 160, 417, 57);
    currentDatabaseRadio = DesignedRadioButton(databaseChoiceGroup, "RzRadioButton3",
                                               u"连接当前数据库", 8, 24, 115, 17);
    historyDatabaseRadio = DesignedRadioButton(databaseChoiceGroup, "RzRadioButton4",
                                               u"连接历史数据库", 144, 24, 115, 17);
    FDatabaseChoiceGroup = pairGroup(this, currentDatabaseRadio, historyDatabaseRadio);
    // In the room right of the database choice; no designed control moves.
    encryptionLabel =
        DesignedLabel(databaseChoiceGroup, "EncryptionLabel", u"登录加密：", 262, 27, 57, 12);
    encryptionCombo = Place(new QComboBox(databaseChoiceGroup), "EncryptionCombo", 320, 22, 89, 20);
    // Each item carries the enum's integer as data, so showSettings and settingsFromControls match
    // by value, not by the item's position.
    for (const LoginEncryption choice :
         {LoginEncryption::Request, LoginEncryption::Require, LoginEncryption::Off})
        encryptionCombo->addItem(LoginEncryptionLabel(choice), int(choice));
    encryptionCombo->setToolTip(QString::fromUtf16(
        u"尽量加密：服务器支持时加密登录；必须加密：服务器不支持加密或证书不可信时拒绝登录；"
        u"不加密：密码以明文传送。"));

    historyGroup = DesignedGroupBox(this, "RzGroupBox4", u"历史数据库信息", 8, 224, 417, 57);
    // Stays disabled until showSettings learns whether the history database is chosen.
    historyGroup->setEnabled(false);
    historyPathLabel = DesignedLabel(historyGroup, "Label5", u"文件路径：", 8, 27, 65, 12);
    historyPathEdit = Place(new ButtonEdit(historyGroup), "RzButtonEdit1", 64, 24, 345, 20);
    historyPathEdit->setAttribute(Qt::WA_Hover);

    editionGroup = DesignedGroupBox(this, "GroupBox1", u"软件版本", 8, 288, 417, 49);
    standaloneRadio =
        DesignedRadioButton(editionGroup, "RzRadioButton5", u"单机版软件", 8, 24, 81, 17);
    networkRadio =
        DesignedRadioButton(editionGroup, "RzRadioButton6", u"网络版软件", 104, 24, 81, 17);
    FEditionGroup = pairGroup(this, standaloneRadio, networkRadio);
    // In the room right of the edition choice, lined up with the fields of
    // "连接信息": no designed control moves and the window keeps its size.
    // Empty, the server built in is asked; the field shows which one.
    updateHostLabel =
        DesignedLabel(editionGroup, "UpdateHostLabel", u"升级服务器：", 192, 27, 69, 12);
    updateHostEdit = DesignedEdit(editionGroup, "UpdateHostEdit", 261, 24, 148, 20);
    // The placeholder shows only while the field is empty, which is exactly when the built-in
    // server is used.
    updateHostEdit->setPlaceholderText(QString::fromUtf8(kUpdateServerHost));
    updateHostEdit->setToolTip(
        QString::fromUtf16(u"在线升级程序询问的服务器：主机名[:端口]，或 https://主机名[:端口]。"
                           u"留空则使用内置的 ") +
        QString::fromUtf8(kUpdateServerHost));

    saveButton =
        PictureButton(this, "RzBitBtn1", u"保存设置", QStyle::SP_DialogSaveButton, 8, 344, 209, 25);
    closeButton = PictureButton(this, "RzBitBtn2", u"关闭程序", QStyle::SP_DialogCloseButton, 224,
                                344, 201, 25);

    // clicked comes only from the user, not from setChecked, so loading never runs these slots;
    // showSettings sets the enabled states itself.
    connect(accessRadio, &QRadioButton::clicked, this, &SetvantaWindow::accessRadioClick);
    connect(sqlServerRadio, &QRadioButton::clicked, this, &SetvantaWindow::sqlServerRadioClick);
    connect(currentDatabaseRadio, &QRadioButton::clicked, this,
            &SetvantaWindow::currentDatabaseRadioClick);
    connect(historyDatabaseRadio, &QRadioButton::clicked, this,
            &SetvantaWindow::historyDatabaseRadioClick);
    connect(historyPathEdit, &ButtonEdit::buttonClicked, this,
            &SetvantaWindow::historyPathEditButtonClick);
    connect(saveButton, &QPushButton::clicked, this, &SetvantaWindow::saveButtonClick);
    connect(closeButton, &QPushButton::clicked, this, &SetvantaWindow::closeButtonClick);
    connect(ConnectionTestButton, &QPushButton::clicked, this,
            &SetvantaWindow::ConnectionTestButtonClick);
    // The result arrives on the window's thread, so the slot may open modal boxes.
    connect(FConnectionTest, &ConnectionTestRun::finished, this,
            &SetvantaWindow::showConnectionTestOutcome);
}

SetvantaWindow::~SetvantaWindow() {
    // A test still running holds the closing program no longer than its
    // bound, out of sight.
    hide();
    // Deleted here, after hide(), so its bounded wait for a running test happens with the window
    // off screen; deleting it also removes it from the children, so it is not freed twice.
    delete FConnectionTest;
}

// The parts that only matter for SQL Server: the connection fields, the test button and the
// encryption choice; used on load and on the kind radios.
void SetvantaWindow::setConnectionFieldsUsable(bool usable) {
    sqlServerGroup->setEnabled(usable);
    ConnectionTestButton->setEnabled(usable);
    encryptionLabel->setEnabled(usable);
    encryptionCombo->setEnabled(usable);
}

void SetvantaWindow::setFocusOrder() {
    // Box by box: the database kind, the connection fields, the two buttons,
    // then the database choice, the history path and the edition.
    const std::initializer_list<QWidget*> order = {
        accessRadio,          sqlServerRadio,       ConnectionTestButton,
        serverEdit,           databaseEdit,         userEdit,
        passwordEdit,         saveButton,           closeButton,
        currentDatabaseRadio, historyDatabaseRadio, encryptionCombo,
        historyPathEdit,      standaloneRadio,      networkRadio,
        updateHostEdit,
    };
    // Each step links a control to the next, so the 16 controls make 15 setTabOrder calls.
    QWidget* previous = nullptr;
    for (QWidget* next : order) {
        if (previous) setTabOrder(previous, next);
        previous = next;
    }
}

void SetvantaWindow::FormCreate() {
    CentreOnScreen(this);
    SettingsFile file(SettingsFile::pathInFolder(FProgramFolder));
    // A file that is too large is still loaded below; only the warning waits.
    if (isSettingsFileTooLarge(file.fileName())) {
        // Said once the window is up, so the box has its owner on the screen.
        QTimer::singleShot(0, this, [this] {
            showMessage({QMessageBox::Warning, windowTitle(), settingsFileTooLargeText()});
        });
    }
    const LoadedLinkSettings loaded = loadLinkSettings(file);
    showSettings(loaded.settings);
    if (!loaded.storedPassword.ok()) {
        // The reason is copied into the lambda, because loaded is gone by the time the timer
        // fires.
        QTimer::singleShot(0, this, [this, reason = loaded.storedPassword.reason()] {
            showMessage({QMessageBox::Warning, windowTitle(), reason});
        });
    }
}

void SetvantaWindow::showSettings(const LinkSettings& settings) {
    serverEdit->setText(settings.login.DBServer);
    databaseEdit->setText(settings.database);
    userEdit->setText(settings.login.DBUser);
    passwordEdit->setText(settings.login.DBPassword);
    // A non-empty password at this point can only have come from the file, so the eye stays locked
    // until the user empties the field.
    FPasswordReveal->holdStoredPassword(!settings.login.DBPassword.isEmpty());

    (settings.sqlServer ? sqlServerRadio : accessRadio)->setChecked(true);
    // Set directly here, because setChecked does not emit clicked.
    setConnectionFieldsUsable(settings.sqlServer);
    (settings.historyDatabase ? historyDatabaseRadio : currentDatabaseRadio)->setChecked(true);
    historyGroup->setEnabled(settings.historyDatabase);
    historyPathEdit->setText(settings.historyPath);
    (settings.networkEdition ? networkRadio : standaloneRadio)->setChecked(true);
    updateHostEdit->setText(settings.updateHost);
    // Matched by the enum's value; a value with no item gives index -1, which leaves no item
    // chosen.
    encryptionCombo->setCurrentIndex(encryptionCombo->findData(int(settings.login.encryption)));
}

LinkSettings SetvantaWindow::settingsFromControls() const {
    LinkSettings settings;
    settings.login = {serverEdit->text(), userEdit->text(), passwordEdit->text(),
                      LoginEncryption(encryptionCombo->currentData().toInt())};
    // Looked up beside the settings file on every call, so a certificate trusted after one test
    // counts for the next test or save.
    settings.login.trustFile = ExistingTrustFile(SettingsFile::pathInFolder(FProgramFolder));
    settings.database = databaseEdit->text();
    // Read from the Access radio; showSettings always checks one of the pair, so this matches
    // sqlServerRadio's state.
    settings.sqlServer = !accessRadio->isChecked();
    settings.historyDatabase = historyDatabaseRadio->isChecked();
    settings.historyPath = historyPathEdit->text();
    settings.networkEdition = networkRadio->isChecked();
    settings.updateHost = updateHostEdit->text();
    return settings;
}

void SetvantaWindow::accessRadioClick() {
    // The isChecked guard means the slot acts only when the click left this radio checked.
    if (accessRadio->isChecked()) setConnectionFieldsUsable(false);
}

void SetvantaWindow::sqlServerRadioClick() {
    if (sqlServerRadio->isChecked()) setConnectionFieldsUsable(true);
}

void SetvantaWindow::currentDatabaseRadioClick() {
    if (currentDatabaseRadio->isChecked()) historyGroup->setEnabled(false);
}

void SetvantaWindow::historyDatabaseRadioClick() {
    if (historyDatabaseRadio->isChecked()) historyGroup->setEnabled(true);
}

void SetvantaWindow::historyPathEditButtonClick() {
    const std::optional<QString> chosen =
        FDialogs->chooseFile(this, QString::fromUtf16(u"数据库文件(*.mdb)"), QString());
    if (chosen) historyPathEdit->setText(*chosen);
}

void SetvantaWindow::saveButtonClick() {
    const LinkSettings settings = settingsFromControls();
    // Both refusals come before the lock is sought, so a refused save never waits and never
    // writes.
    if (lacksHistoryPath(settings)) {
        showMessage(information(u"提示", u"选择连接历史数据库，历史数据库的路径不能为空！"));
        return;
    }
    if (const std::optional<QString> refusal = updateHostRefusalText(settings)) {
        showMessage({QMessageBox::Warning, windowTitle(), *refusal});
        return;
    }
    // Another program's save of MySet.ini is waited for with the window
    // still answering; the button rests meanwhile so one press saves once.
    saveButton->setEnabled(false);
    // The first callback runs with the held file once the lock is taken, the second when the wait
    // runs out; both enable the button again. settings is captured by value, so edits made during
    // the wait are not saved.
    FSettingsLockWait->start(
        SettingsFile(SettingsFile::pathInFolder(FProgramFolder)),
        [this, settings](SettingsFile& file) {
            saveButton->setEnabled(true);
            saveHeld(file, settings);
        },
        [this] {
            saveButton->setEnabled(true);
            showMessage({QMessageBox::Warning, windowTitle(),
                         settingsBusyText(SettingsFile::pathInFolder(FProgramFolder))});
        });
}

void SetvantaWindow::saveHeld(SettingsFile& file, const LinkSettings& settings) {
    // Stays default (not narrowed) when the save throws.
    LinkSaveOutcome outcome;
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
    // The extra line appears only when this save took rights away from other users.
    if (outcome.narrowedToOwner) saved.text += u'\n' + narrowedToOwnerText();
    showMessage(saved);
}

void SetvantaWindow::ConnectionTestButtonClick() {
    // A second press while a test runs would only ask the server twice.
    const LinkSettings typed = settingsFromControls();
    // start returns false while a test runs, and that result is ignored, so the press then does
    // nothing.
    FConnectionTest->start(typed.login, typed.database);
}

void SetvantaWindow::showConnectionTestOutcome(const ConnectionCheckResult& check) {
    const bool connected = check.verdict == ConnectionVerdict::Connected;
    const QString caption = QString::fromUtf16(u"测试连接");
    showMessage({connected ? QMessageBox::Information : QMessageBox::Warning, caption,
                 ConnectionCheckText(check)});
    // Trust is offered only when the check allows it and the user then says yes.
    if (!OffersCertificateTrust(check) ||
        !FDialogs->confirm(this, CertificateTrustQuestion(check), false))
        return;
    const QString settingsPath = SettingsFile::pathInFolder(FProgramFolder);
    // The certificate is stored next to the settings file, and the success message names the file
    // it went to.
    const Outcome trusted = TrustCertificate(settingsPath, check.tls.certificatePem);
    showMessage(trusted.ok() ? ShownMessage{QMessageBox::Information, caption,
                                            QString::fromUtf16(u"已信任此证书（保存在 %1）。")
                                                .arg(TrustedCertificatePath(settingsPath))}
                             : ShownMessage{QMessageBox::Warning, caption, trusted.reason()});
}

void SetvantaWindow::showMessage(const ShownMessage& message) {
    FDialogs->showMessage(this, message);
}

void SetvantaWindow::closeButtonClick() {
    // Closing the window lets app.exec() in main return; the destructor then deals with any test
    // still running.
    close();
}
