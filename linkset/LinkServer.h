#pragma once

#include <QWidget>
#include <functional>

#include "OwnedDialogs.h"

class ButtonEdit;
class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
struct LinkSettings;

// The connection settings window. It loads MySet.ini from the program folder
// when it is built and writes it when the user presses "保存设置"; between the
// two its controls are the only state.
class TLinkServerFrm : public QWidget {
    Q_OBJECT
  public:
    // programFolder ends in "/" and is where MySet.ini lives.
    explicit TLinkServerFrm(const QString& programFolder, QWidget* parent = nullptr);

    // The two places where the window waits for the user. Both default to real
    // modal dialogs owned by the window; tests put their own in.
    using MessagePresenter = std::function<void(const ShownMessage&)>;
    // Gives the chosen file's full path, or the empty text when cancelled.
    using FileChooser = std::function<QString(const QString& nameFilter)>;
    void setMessagePresenter(MessagePresenter presenter) { presentMessage_ = std::move(presenter); }
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

  private slots:
    void RzRadioButton1Click();
    void RzRadioButton2Click();
    void RzRadioButton3Click();
    void RzRadioButton4Click();
    void RzButtonEdit1ButtonClick();
    void RzBitBtn1Click();
    void RzBitBtn2Click();

  private:
    void buildControls();
    void setFocusOrder();
    void FormCreate();
    void centreOnScreen();
    void showSettings(const LinkSettings& settings);
    LinkSettings settingsFromControls() const;

    QString programFolder_;
    MessagePresenter presentMessage_;
    FileChooser chooseFile_;

    QGroupBox* RzGroupBox1;
    QRadioButton* RzRadioButton1;
    QRadioButton* RzRadioButton2;
    QButtonGroup* databaseKindGroup_;
    QGroupBox* RzGroupBox2;
    QLabel* Label1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLineEdit* Edit2;
    QLabel* Label3;
    QLineEdit* Edit3;
    QLabel* Label4;
    QLineEdit* Edit4;
    QGroupBox* RzGroupBox3;
    QRadioButton* RzRadioButton3;
    QRadioButton* RzRadioButton4;
    QButtonGroup* databaseChoiceGroup_;
    QGroupBox* RzGroupBox4;
    QLabel* Label5;
    ButtonEdit* RzButtonEdit1;
    QGroupBox* GroupBox1;
    QRadioButton* RzRadioButton5;
    QRadioButton* RzRadioButton6;
    QButtonGroup* editionGroup_;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;
};
