/*
 * Thin wrappers that run a modal message box or an open-file dialog over the given owner and block
 * until it closes; the file dialog yields the first selected path, or empty text when it is not
 * accepted.
 */
#include "OwnedDialogs.h"

#include <QFileDialog>

void showOwnedMessage(QWidget* owner, const ShownMessage& message) {
    QMessageBox box(message.icon, message.caption, message.text, QMessageBox::Ok, owner);
    box.exec();
}

QString chooseFileToOpen(QWidget* owner, const QString& dialogName, const QString& nameFilter) {
    QFileDialog dialog(owner);
    dialog.setObjectName(dialogName);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(nameFilter);
    if (dialog.exec() != QDialog::Accepted) return QString();
    return dialog.selectedFiles().value(0);
}
