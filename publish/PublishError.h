#pragma once

#include <QString>
#include <stdexcept>

// A publishing step that cannot go on; the text tells the publisher what to
// fix. what() holds it in UTF-8.
class PublishError : public std::runtime_error {
  public:
    explicit PublishError(const QString& message)
        : std::runtime_error(message.toUtf8().toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
