#pragma once

#include "SafrendoDialogs.h"
#include "ScriptedDialogs.h"

// Safrendo's dialogs answered from a script: the server pickers and the list
// answer in turn from the script too ("server folder", "server backup",
// "list" among what was asked), or run the real dialogs for the test to work.
class ScriptedSafrendoDialogs : public ScriptedDialogsFor<SafrendoDialogs> {
  public:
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

    std::optional<QString> chooseServerFolder(QWidget* owner, const QString& title,
                                              const QString& fieldText,
                                              ServerFileBrowser& browser) override {
        asked.push_back({QStringLiteral("server folder"), title, fieldText});
        if (realServerPickers)
            return SafrendoDialogs::chooseServerFolder(owner, title, fieldText, browser);
        return next();
    }
    std::optional<ServerBackupChoice> chooseServerBackup(QWidget* owner, const QString& title,
                                                         const QString& fieldText,
                                                         ServerFileBrowser& browser) override {
        asked.push_back({QStringLiteral("server backup"), title, fieldText});
        if (realServerPickers)
            return SafrendoDialogs::chooseServerBackup(owner, title, fieldText, browser);
        const std::optional<QString> file = next();
        if (!file) return std::nullopt;
        return ServerBackupChoice{*file, 0, {}};
    }
    ListAnswer chooseFromList(QWidget* owner, const QString& title, const QStringList& headers,
                              const QList<ListRow>& rows, const QString& otherWay) override {
        asked.push_back({QStringLiteral("list"), title, QString()});
        lists.push_back({title, headers, rows, otherWay});
        if (realListPickers)
            return SafrendoDialogs::chooseFromList(owner, title, headers, rows, otherWay);
        return listAnswers.isEmpty() ? ListAnswer{} : listAnswers.takeFirst();
    }
};
