#include "ButtonEdit.h"

#include <QToolButton>

ButtonEdit::ButtonEdit(QWidget* parent) : QLineEdit(parent), FButton(new QToolButton(this)) {
    FButton->setObjectName(QStringLiteral("browseButton"));
    FButton->setText(QStringLiteral("..."));
    FButton->setFocusPolicy(Qt::NoFocus);
    FButton->setCursor(Qt::ArrowCursor);
    connect(FButton, &QToolButton::clicked, this, &ButtonEdit::buttonClicked);
}

void ButtonEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    // A square button filling the edit's height, with the text kept clear of it.
    const int side = height() - 2;
    FButton->setGeometry(width() - side - 1, 1, side, side);
    setTextMargins(0, 0, side, 0);
}
