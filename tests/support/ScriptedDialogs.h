#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "WindowDialogs.h"

// Answers a window's pickers and questions from a script the test gives and
// records everything the window asked and showed, in order.
class ScriptedDialogs : public WindowDialogs {
  public:
    struct Asked {
        QString kind;  // "folder", "file", "server folder", "server backup" or "list"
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
    // The server pickers run the real dialog (ServerBrowseDialog) instead of
    // answering from the script; the test then works the dialog itself.
    bool realServerPickers = false;
    // Every list offered to pick from, as shown.
    struct ShownList {
        QString title;
        QStringList headers;
        QList<ListRow> rows;
        QString otherWay;
    };
    std::vector<ShownList> lists;
    // The lists' answers in turn; cancelled when none is left.
    QList<ListAnswer> listAnswers;
    // The lists run the real dialog (ListPickDialog), which the test works.
    bool realListPickers = false;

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
    std::optional<QString> chooseServerFolder(QWidget* owner, const QString& title,
                                              const QString& fieldText,
                                              ServerFileBrowser& browser) override {
        asked.push_back({QStringLiteral("server folder"), title, fieldText});
        if (realServerPickers)
            return WindowDialogs::chooseServerFolder(owner, title, fieldText, browser);
        return next();
    }
    std::optional<ServerBackupChoice> chooseServerBackup(QWidget* owner, const QString& title,
                                                         const QString& fieldText,
                                                         ServerFileBrowser& browser) override {
        asked.push_back({QStringLiteral("server backup"), title, fieldText});
        if (realServerPickers)
            return WindowDialogs::chooseServerBackup(owner, title, fieldText, browser);
        const std::optional<QString> file = next();
        if (!file) return std::nullopt;
        return ServerBackupChoice{*file, 0, {}};
    }

    ListAnswer chooseFromList(QWidget* owner, const QString& title, const QStringList& headers,
                              const QList<ListRow>& rows, const QString& otherWay) override {
        asked.push_back({QStringLiteral("list"), title, QString()});
        lists.push_back({title, headers, rows, otherWay});
        if (realListPickers)
            return WindowDialogs::chooseFromList(owner, title, headers, rows, otherWay);
        return listAnswers.isEmpty() ? ListAnswer{} : listAnswers.takeFirst();
    }

  private:
    std::optional<QString> next() {
        if (answers.isEmpty() || answers.front().isNull()) {
            if (!answers.isEmpty()) answers.pop_front();
            return std::nullopt;
        }
        return answers.takeFirst();
    }
};
