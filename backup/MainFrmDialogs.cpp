/*
 * Implements the window's questions with Qt's stock dialogs. Each picker turns Qt's empty-string
 * cancel into an empty optional. The message boxes stay modal over the owner until dismissed.
 */
#include "MainFrmDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

std::optional<QString> DesktopDialogs::chooseFolder(QWidget* owner, const QString& title,
                                                    const QString& startFolder) {
    // Only real folders can be picked, as the original browser allowed.
    const QString folder =
        QFileDialog::getExistingDirectory(owner, title, startFolder, QFileDialog::ShowDirsOnly);
    // QFileDialog gives back an empty string when the person cancels, so an empty result means
    // nothing was picked.
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> DesktopDialogs::chooseFile(QWidget* owner, const QString& filter,
                                                  const QString& lastFile) {
    const QString file = QFileDialog::getOpenFileName(owner, QString(), lastFile, filter);
    if (file.isEmpty()) return std::nullopt;
    return file;
}

void DesktopDialogs::showError(QWidget* owner, const QString& text) {
    QMessageBox::critical(owner, QString(), text);
}

bool DesktopDialogs::confirm(QWidget* owner, const QString& question, bool defaultYes) {
    // Only Yes returns true; any other way of leaving the box counts as no.
    return QMessageBox::question(owner, QString(), question, QMessageBox::Yes | QMessageBox::No,
                                 defaultYes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
}

void DesktopDialogs::showFullText(QWidget* owner, const QString& text) {
    // A box of its own rather than a static helper, since the helpers offer no way to set how the
    // text can be handled.
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
