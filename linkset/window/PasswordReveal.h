#pragma once

#include <QObject>

class QAction;
class QLineEdit;

// An eye at the right end of a password field: while it is checked the field
// shows what was typed. A password loaded from the settings file is never
// shown: the eye stays greyed out until the field has been emptied, so only a
// password the user typed here can be revealed.
class PasswordReveal : public QObject {
    Q_OBJECT
  public:
    explicit PasswordReveal(QLineEdit* field);

    // The field now holds the stored password (or, when false, nothing that
    // came from the file).
    void holdStoredPassword(bool stored);

    QAction* action() const { return FAction; }

  private:
    void show(bool visible);
    void fieldEdited(const QString& text);

    QLineEdit* FField;
    QAction* FAction;
};
