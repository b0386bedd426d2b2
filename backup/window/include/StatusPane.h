#pragma once

#include <QLabel>

// The window's one status line. A text longer than the pane shows what fits
// and ends in "…"; the whole text is in the pane's tooltip, and a double
// click asks the window to show it where it can be read and copied. text()
// is always the whole text.
class StatusPane : public QLabel {
    Q_OBJECT
  public:
    // The text starts this far inside the pane and ends this far before its
    // end, as a status pane draws it on the designed desktop: the pane fills
    // the bar from the window's first column, and a first stroke drawn there
    // would be cut by the window's edge.
    static constexpr int kTextMargin = 2;

    StatusPane(const QString& text, QWidget* parent);

  signals:
    void doubleClicked();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
