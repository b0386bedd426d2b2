#include "PasswordReveal.h"

#include <QAction>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// The desktop's styles have no eye of their own; a plain one in the text's
// colour fits any of them.
QIcon eyeIcon(const QColor& colour) {
    QPixmap eye(16, 16);
    eye.fill(Qt::transparent);
    QPainter painter(&eye);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 1.3));
    QPainterPath lids;
    lids.moveTo(1.5, 8);
    lids.quadTo(8, 1.5, 14.5, 8);
    lids.quadTo(8, 14.5, 1.5, 8);
    painter.drawPath(lids);
    painter.setBrush(colour);
    painter.drawEllipse(QPointF(8, 8), 2.6, 2.6);
    return QIcon(eye);
}

}  // namespace

namespace {
QString showPasswordText() {
    return QString::fromUtf16(u"显示密码");
}
}  // namespace

PasswordReveal::PasswordReveal(QLineEdit* field)
    : QObject(field), FField(field), FAction(new QAction(field)) {
    FAction->setObjectName(QStringLiteral("ShowPasswordAction"));
    FAction->setIcon(eyeIcon(field->palette().color(QPalette::Text)));
    FAction->setCheckable(true);
    FAction->setText(showPasswordText());
    field->addAction(FAction, QLineEdit::TrailingPosition);
    connect(FAction, &QAction::toggled, this, &PasswordReveal::show);
    connect(field, &QLineEdit::textEdited, this, &PasswordReveal::fieldEdited);
    holdStoredPassword(false);
}

void PasswordReveal::holdStoredPassword(bool stored) {
    FAction->setChecked(false);
    FAction->setEnabled(!stored);
    FAction->setToolTip(stored ? QString::fromUtf16(u"已保存的密码不能显示；清空后重新输入的密码可以显示。")
                               : showPasswordText());
}

void PasswordReveal::show(bool visible) {
    FField->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
}

void PasswordReveal::fieldEdited(const QString& text) {
    // Emptied by the user: whatever is typed from now on is the user's own.
    if (text.isEmpty() && !FAction->isEnabled()) holdStoredPassword(false);
}
