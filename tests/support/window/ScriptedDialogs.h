#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "WindowDialogs.h"

// Answers a window's pickers and questions from a script the test gives and
// records everything the window asked and showed, in order. Dialogs is the
// window's own set of dialogs, WindowDialogs or one that adds pickers.
template <class Dialogs>
class ScriptedDialogsFor : public Dialogs {
  public:
    struct Asked {
        QString kind;  // "folder", "file", or what the pickers Dialogs adds call theirs
        QString titleOrFilter;
        QString start;
    };
    struct Question {
        QString text;
        bool defaultYes;  // the button Enter would press
    };

    // The pickers' answers in turn; a null QString, or none left, cancels.
    QStringList answers;
    std::vector<Asked> asked;
    // Every message box, and the texts of the error boxes among them.
    std::vector<ShownMessage> messages;
    QStringList errors;
    std::vector<Question> questions;
    // The answers to the questions in turn; yes when none is left.
    QList<bool> confirmAnswers;
    QStringList fullTexts;
    std::optional<QString> chooseFolder(QWidget*, const QString& title,
                                        const QString& startFolder) override {
        asked.push_back({QStringLiteral("folder"), title, startFolder});
        return next();
    }
    std::optional<QString> chooseFile(QWidget*, const QString& filter,
                                      const QString& lastFile) override {
        asked.push_back({QStringLiteral("file"), filter, lastFile});
        return next();
    }
    void showMessage(QWidget*, const ShownMessage& message) override {
        messages.push_back(message);
        if (message.icon == QMessageBox::Critical) errors << message.text;
    }
    bool confirm(QWidget*, const QString& question, bool defaultYes) override {
        questions.push_back({question, defaultYes});
        return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
    }
    void showFullText(QWidget*, const QString& text) override { fullTexts << text; }
  protected:
    std::optional<QString> next() {
        if (answers.isEmpty() || answers.front().isNull()) {
            if (!answers.isEmpty()) answers.pop_front();
            return std::nullopt;
        }
        return answers.takeFirst();
    }
};

using ScriptedDialogs = ScriptedDialogsFor<WindowDialogs>;
