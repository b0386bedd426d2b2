#pragma once

#include <QString>
#include <optional>

class QWidget;

// The questions the main window asks a person: which folder, which file, and
// the error box. Tests give the window answers of their own.
class MainFrmDialogs {
  public:
    virtual ~MainFrmDialogs() = default;
    // A chosen folder, or nothing when cancelled.
    virtual std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                                const QString& startFolder) = 0;
    // A chosen existing file, or nothing when cancelled. filter is one
    // "Name(*.ext)" entry; lastFile is the file chosen the time before.
    virtual std::optional<QString> chooseFile(QWidget* owner, const QString& filter,
                                              const QString& lastFile) = 0;
    virtual void showError(QWidget* owner, const QString& text) = 0;
    // A yes-or-no question; true for yes. defaultYes picks the button that
    // Enter presses.
    virtual bool confirm(QWidget* owner, const QString& question, bool defaultYes) = 0;
    // The whole status text, selectable so it can be copied.
    virtual void showFullText(QWidget* owner, const QString& text) = 0;
};

// QFileDialog and QMessageBox.
class DesktopDialogs : public MainFrmDialogs {
  public:
    std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                        const QString& startFolder) override;
    std::optional<QString> chooseFile(QWidget* owner, const QString& filter,
                                      const QString& lastFile) override;
    void showError(QWidget* owner, const QString& text) override;
    bool confirm(QWidget* owner, const QString& question, bool defaultYes) override;
    void showFullText(QWidget* owner, const QString& text) override;
};
