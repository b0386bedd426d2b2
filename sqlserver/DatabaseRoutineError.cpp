/*
 * Keeps the QString message beside std::runtime_error's UTF-8 copy of it.
 */
#include "DatabaseRoutineError.h"

DatabaseRoutineError::DatabaseRoutineError(const QString& message)
    : std::runtime_error(message.toStdString()), FMessage(message) {}
