#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "MainFrmDialogs.h"

// Answers the window's pickers from a list given by the test and records what
// the window asked and which errors it showed.
class ScriptedDialogs : public MainFrmDialogs {
  public:
    struct Asked {
        QString kind;  // "folder" or "file"
        QString titleOrFilter;
        QString start;
    };

    // A null QString answers as a person who cancels.
    QStringList answers;
    std::vector<Asked> asked;
    QStringList errors;
    // Questions asked, with the button Enter would press, and the answers to
    // give in turn (yes when none is left).
    struct Question {
        QString text;
        bool defaultYes;
    };
    std::vector<Question> questions;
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
    void showError(QWidget*, const QString& text) override { errors << text; }
    bool confirm(QWidget*, const QString& question, bool defaultYes) override {
        questions.push_back({question, defaultYes});
        return confirmAnswers.isEmpty() ? true : confirmAnswers.takeFirst();
    }
    void showFullText(QWidget*, const QString& text) override { fullTexts << text; }

  private:
    std::optional<QString> next() {
        if (answers.isEmpty() || answers.front().isNull()) {
            if (!answers.isEmpty()) answers.pop_front();
            return std::nullopt;
        }
        return answers.takeFirst();
    }
};
