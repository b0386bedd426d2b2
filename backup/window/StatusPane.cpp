/*
 * A status label that draws its text on one line cut with an ellipsis, shows the whole text as a
 * tooltip and signals double clicks.
 */
#include "StatusPane.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

StatusPane::StatusPane(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setContentsMargins(kTextMargin, 0, kTextMargin, 0);
}

bool StatusPane::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (text().isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text(), this);
        // Marking the tooltip handled keeps QLabel from showing its own.
        return true;
    }
    return QLabel::event(event);
}

void StatusPane::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    // Elided to the contents width, so kTextMargin stays free at either side.
    painter.drawText(area, int(alignment()),
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

void StatusPane::mouseDoubleClickEvent(QMouseEvent* event) {
    // The label's own handling runs first, then listeners hear of the click.
    QLabel::mouseDoubleClickEvent(event);
    emit doubleClicked();
}
