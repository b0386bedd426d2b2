#pragma once

#include <QString>
#include <functional>
#include <stdexcept>

// What the database routines (DatabaseRoutines.h) and the statements under them
// (OdbcStatement.h) both speak, apart from either.

// A failure of a routine: the server's or the system's message, ready to show.
class DatabaseRoutineError : public std::runtime_error {
  public:
    explicit DatabaseRoutineError(const QString& message);
    QString message() const { return FMessage; }

  private:
    QString FMessage;
};

// Takes each informational message a statement sends while it runs (a
// BACKUP's progress, for one) with its number and its text, in order.
using ServerMessageHandler = std::function<void(int number, const QString& text)>;
