#pragma once

#include <QWidget>
#include <memory>

#include "FunctionUnit.h"
#include "WindowDialogs.h"

class ButtonEdit;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class ConnectionTestRun;
class PasswordReveal;
struct ConnectionCheck;
struct LinkSettings;

// The connection settings window. It loads MySet.ini from the program folder
// when it is built and writes it when the user presses "保存设置"; between the
// two its controls are the only state.
class TLinkServerFrm : public QWidget {
    Q_OBJECT
  public:
    // programFolder ends in "/" and is where MySet.ini lives. dialogs shows
    // the message boxes and the file picker; null means the desktop's own.
    // connectionTestSeconds bounds each wait of "测试连接" on the server.
    explicit TLinkServerFrm(const QString& programFolder,
                            std::shared_ptr<WindowDialogs> dialogs = nullptr,
                            QWidget* parent = nullptr,
                            int connectionTestSeconds = kLoginTimeoutSeconds);
    ~TLinkServerFrm() override;

  private slots:
    void RzRadioButton1Click();
    void RzRadioButton2Click();
    void RzRadioButton3Click();
    void RzRadioButton4Click();
    void RzButtonEdit1ButtonClick();
    void RzBitBtn1Click();
    void RzBitBtn2Click();
    // "测试连接": tries a login with the values as typed, on a worker.
    void ConnectionTestButtonClick();
    void showConnectionTestOutcome(const ConnectionCheck& check);

  private:
    void buildControls();
    // The test button is usable exactly when the connection fields are.
    void setConnectionFieldsUsable(bool usable);
    void setFocusOrder();
    void FormCreate();
    void showSettings(const LinkSettings& settings);
    LinkSettings settingsFromControls() const;

    // Shows a message box owned by the window.
    void showMessage(const ShownMessage& message);

    QString FProgramFolder;
    std::shared_ptr<WindowDialogs> FDialogs;

    QGroupBox* RzGroupBox1;
    QRadioButton* RzRadioButton1;
    QRadioButton* RzRadioButton2;
    QButtonGroup* FDatabaseKindGroup;
    QGroupBox* RzGroupBox2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QLabel* Label4;
    QLineEdit* Edit4;
    // The eye at Edit4's right end.
    PasswordReveal* FPasswordReveal;
    QGroupBox* RzGroupBox3;
    QRadioButton* RzRadioButton3;
    QRadioButton* RzRadioButton4;
    QButtonGroup* FDatabaseChoiceGroup;
    QGroupBox* RzGroupBox4;
    QLabel* Label5;
    ButtonEdit* RzButtonEdit1;
    QGroupBox* GroupBox1;
    QRadioButton* RzRadioButton5;
    QRadioButton* RzRadioButton6;
    QButtonGroup* FEditionGroup;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;
    // Right of "SQL Server数据库", where RzGroupBox1 has room: no designed
    // control moves and the window keeps its size.
    QPushButton* ConnectionTestButton;
    ConnectionTestRun* FConnectionTest;
};
