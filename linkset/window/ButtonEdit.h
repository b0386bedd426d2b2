#pragma once

#include <QLineEdit>

class QToolButton;

// A line edit with a small browse button inside its right end. The button
// takes no keyboard focus, so tabbing goes through the text alone; it follows
// the edit's enabled state like any child.
class ButtonEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit ButtonEdit(QWidget* parent = nullptr);

    QToolButton* button() const { return FButton; }

  signals:
    void buttonClicked();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* FButton;
};
