/*
 * Runs each picker dialog modally and turns its result into what the caller gets back. A dialog
 * that is not accepted gives nullopt, or a default-constructed ListAnswer for the list.
 */
#include "SafrendoDialogs.h"

#include "ListPickDialog.h"
#include "ServerBrowseDialog.h"

// Only the file field of the dialog's choice is returned, which here is the folder picked.
std::optional<QString> SafrendoDialogs::chooseServerFolder(QWidget* owner, const QString& title,
                                                           const QString& fieldText,
                                                           ServerFileBrowser& browser) {
    ServerBrowseDialog dialog(browser, ServerBrowseDialog::ChooseFolder, title, fieldText, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice().file;
}

std::optional<ServerBackupChoice> SafrendoDialogs::chooseServerBackup(QWidget* owner,
                                                                      const QString& title,
                                                                      const QString& fieldText,
                                                                      ServerFileBrowser& browser) {
    // Unlike the folder picker, this returns the whole choice, which the caller keeps.
    ServerBrowseDialog dialog(browser, ServerBrowseDialog::ChooseBackup, title, fieldText, owner);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.choice();
}

ListAnswer SafrendoDialogs::chooseFromList(QWidget* owner, const QString& title,
                                           const QStringList& headers, const QList<ListRow>& rows,
                                           const QString& otherWay) {
    ListPickDialog dialog(title, headers, rows, otherWay, owner);
    // A rejected dialog gives a default-constructed ListAnswer rather than the dialog's own
    // answer.
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.answer();
}
