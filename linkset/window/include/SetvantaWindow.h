#pragma once

#include <QWidget>
#include <memory>

#include "SqlServerConnection.h"
#include "WindowDialogs.h"

class ButtonEdit;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QComboBox;
class QPushButton;
class QRadioButton;
class ConnectionTestRun;
class SettingsFile;
class SettingsLockWait;
class PasswordReveal;
struct ConnectionCheckResult;
struct LinkSettings;

// The connection settings window, the design's TLinkServerFrm. It loads MySet.ini from the program
// folder when it is built and writes it when the user presses "保存设置"; between the two its
// controls are the only state.
class SetvantaWindow : public QWidget {
    Q_OBJECT
  public:
    // programFolder ends in "/" and is where MySet.ini lives. dialogs shows
    // the message boxes and the file picker; null means the desktop's own.
    // connectionTestSeconds bounds each wait of "测试连接" on the server.
    explicit SetvantaWindow(const QString& programFolder,
                            std::shared_ptr<WindowDialogs> dialogs = nullptr,
                            QWidget* parent = nullptr,
                            int connectionTestSeconds = kLoginTimeoutSeconds);
    ~SetvantaWindow() override;

  private slots:
    void accessRadioClick();
    void sqlServerRadioClick();
    void currentDatabaseRadioClick();
    void historyDatabaseRadioClick();
    void historyPathEditButtonClick();
    void saveButtonClick();
    void closeButtonClick();
    // "测试连接": tries a login with the values as typed, on a worker.
    void ConnectionTestButtonClick();
    void showConnectionTestOutcome(const ConnectionCheckResult& check);

  private:
    void buildControls();
    // The test button is usable exactly when the connection fields are.
    void setConnectionFieldsUsable(bool usable);
    void setFocusOrder();
    void FormCreate();
    void showSettings(const LinkSettings& settings);
    LinkSettings settingsFromControls() const;
    // The save itself, with MySet.ini's write lock held.
    void saveHeld(SettingsFile& file, const LinkSettings& settings);

    // Shows a message box owned by the window.
    void showMessage(const ShownMessage& message);

    QString FProgramFolder;
    std::shared_ptr<WindowDialogs> FDialogs;

    // The controls; each carries its designed name (Edit1 ...) as objectName.
    QGroupBox* databaseKindGroup;
    QRadioButton* accessRadio;
    QRadioButton* sqlServerRadio;
    QButtonGroup* FDatabaseKindGroup;
    QGroupBox* sqlServerGroup;
    QLabel* serverLabel;
    QLineEdit* serverEdit;
    QLabel* databaseLabel;
    QLineEdit* databaseEdit;
    QLabel* userLabel;
    QLineEdit* userEdit;
    QLabel* passwordLabel;
    QLineEdit* passwordEdit;
    // The eye at passwordEdit's right end.
    PasswordReveal* FPasswordReveal;
    QGroupBox* databaseChoiceGroup;
    QRadioButton* currentDatabaseRadio;
    QRadioButton* historyDatabaseRadio;
    QButtonGroup* FDatabaseChoiceGroup;
    QGroupBox* historyGroup;
    QLabel* historyPathLabel;
    ButtonEdit* historyPathEdit;
    QGroupBox* editionGroup;
    QRadioButton* standaloneRadio;
    QRadioButton* networkRadio;
    QButtonGroup* FEditionGroup;
    // Right of the edition choice, where editionGroup has room.
    QLabel* updateHostLabel;
    QLineEdit* updateHostEdit;
    QPushButton* saveButton;
    QPushButton* closeButton;
    // Right of "SQL Server数据库", where databaseKindGroup has room: no designed
    // control moves and the window keeps its size.
    QPushButton* ConnectionTestButton;
    ConnectionTestRun* FConnectionTest;
    // "保存设置" waiting for another program's save of MySet.ini.
    SettingsLockWait* FSettingsLockWait;
    // Right of the database choice, where databaseChoiceGroup has room: how
    // the login is encrypted (QV_ENCRYPT), one entry per LoginEncryption.
    QLabel* encryptionLabel;
    QComboBox* encryptionCombo;
};
