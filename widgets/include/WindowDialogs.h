#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>

class QWidget;

// What a message box says, apart from its single OK button.
struct ShownMessage {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    QString text;

    bool operator==(const ShownMessage&) const = default;
};

// Every place where a window waits for a person: pickers, message boxes and
// questions. A window holds one; tests give it one that answers from a script
// and records what was shown.
class WindowDialogs {
  public:
    virtual ~WindowDialogs() = default;
    // A chosen folder, or nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                                const QString& startFolder) = 0;
    // A chosen existing file, or nothing when cancelled. filter is one
    // "Name(*.ext)" entry; lastFile is the file chosen the time before, if any.
    virtual std::optional<QString> chooseFile(QWidget* owner, const QString& filter,
                                              const QString& lastFile) = 0;
    // A box with the message's icon, caption and text and an OK button.
    virtual void showMessage(QWidget* owner, const ShownMessage& message) = 0;
    // A yes-or-no question; true for yes. defaultYes picks the button that
    // Enter presses.
    virtual bool confirm(QWidget* owner, const QString& question, bool defaultYes) = 0;
    // The whole of a long text, selectable so it can be copied.
    virtual void showFullText(QWidget* owner, const QString& text) = 0;
};

// Where a folder picker for a folder of this machine opens: the folder the
// field names, or the nearest folder above it that exists, or fallback when
// the field names nothing below the top of the file system.
QString folderPickerStart(const QString& fieldText, const QString& fallback);

// The desktop's own: QFileDialog and QMessageBox, modal and owned by owner.
class DesktopDialogs : public WindowDialogs {
  public:
    std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                        const QString& startFolder) override;
    // The dialog is named "OpenDialog1", as designed.
    std::optional<QString> chooseFile(QWidget* owner, const QString& filter,
                                      const QString& lastFile) override;
    void showMessage(QWidget* owner, const ShownMessage& message) override;
    bool confirm(QWidget* owner, const QString& question, bool defaultYes) override;
    void showFullText(QWidget* owner, const QString& text) override;
};
