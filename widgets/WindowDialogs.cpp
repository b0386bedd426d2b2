/*
 * Puts the pickers and message boxes on the desktop with QFileDialog and QMessageBox, each run
 * modally with exec and owned by the given window. A cancelled picker or an empty selection both
 * come back as nothing. folderPickerStart picks the folder a picker opens in.
 */
#include "WindowDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include "FileDialogColumns.h"

QString folderPickerStart(const QString& fieldText, const QString& fallback) {
    const QString typed = fieldText.trimmed();
    // A relative text would be taken from wherever the tool was started.
    if (typed.isEmpty() || QDir::isRelativePath(typed)) return fallback;
    QString folder = QDir::cleanPath(typed);
    if (QFileInfo(folder).isDir()) return folder;
    while (!QFileInfo(folder).isDir()) folder = QFileInfo(folder).path();
    // When only "/" exists above the text, as for "/nope", the field named nothing usable, so the
    // fallback wins.
    return folder == QStringLiteral("/") ? fallback : folder;
}

std::optional<QString> DesktopDialogs::chooseFolder(QWidget* owner, const QString& title,
                                                    const QString& startFolder) {
    QFileDialog dialog(owner, title, startFolder);
    // Only real folders can be picked, as the original browser allowed.
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // value(0) gives an empty string when nothing was selected, which the next line treats as a
    // cancel.
    const QString folder = dialog.selectedFiles().value(0);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> DesktopDialogs::chooseFile(QWidget* owner, const QString& filter,
                                                  const QString& lastFile) {
    QFileDialog dialog(owner);
    dialog.setObjectName(QStringLiteral("OpenDialog1"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(filter);
    // Opens the picker on the file chosen the time before.
    if (!lastFile.isEmpty()) dialog.selectFile(lastFile);
    FitFileDialogColumns(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QString file = dialog.selectedFiles().value(0);
    if (file.isEmpty()) return std::nullopt;
    return file;
}

void DesktopDialogs::showMessage(QWidget* owner, const ShownMessage& message) {
    QMessageBox box(message.icon, message.caption, message.text, QMessageBox::Ok, owner);
    box.exec();
}

bool DesktopDialogs::confirm(QWidget* owner, const QString& question, bool defaultYes) {
    // Only Yes gives true; closing the box counts as No.
    return QMessageBox::question(owner, QString(), question, QMessageBox::Yes | QMessageBox::No,
                                 defaultYes ? QMessageBox::Yes : QMessageBox::No) ==
           QMessageBox::Yes;
}

void DesktopDialogs::showFullText(QWidget* owner, const QString& text) {
    QMessageBox box(QMessageBox::Information, QString(), text, QMessageBox::Ok, owner);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.exec();
}
