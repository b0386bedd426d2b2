#pragma once

#include <QLabel>

// The window's one status line. A text longer than the pane shows what fits
// and ends in "…"; the whole text is in the pane's tooltip, and a double
// click asks the window to show it where it can be read and copied. text()
// is always the whole text.
class StatusPane : public QLabel {
    Q_OBJECT
  public:
    StatusPane(const QString& text, QWidget* parent);

  signals:
    void doubleClicked();

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
