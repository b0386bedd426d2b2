#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// What a message box says, apart from its single OK button.
struct ShownMessage {
    QMessageBox::Icon icon = QMessageBox::Information;
    QString caption;
    QString text;

    bool operator==(const ShownMessage&) const = default;
};

// A modal box owned by owner, with the message's icon, caption and text and an
// OK button; returns when the user has closed it.
void showOwnedMessage(QWidget* owner, const ShownMessage& message);

// A modal open-file dialog owned by owner, named dialogName, offering one
// existing file through nameFilter ("description(*.ext)"). Gives the chosen
// file's full path, or the empty text when the user cancels.
QString chooseFileToOpen(QWidget* owner, const QString& dialogName, const QString& nameFilter);
