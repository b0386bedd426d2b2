#include "ThreadSqlConnection.h"

#include <atomic>

namespace {
std::atomic<quint64> connectionCounter{0};
}

ThreadSqlConnection::ThreadSqlConnection()
    : name_(QStringLiteral("safrendo-sql-%1").arg(++connectionCounter)),
      database_(QSqlDatabase::addDatabase(QStringLiteral("QODBC"), name_)) {}

ThreadSqlConnection::~ThreadSqlConnection() {
    database_->close();
    // The registry refuses to forget a connection while a handle to it lives.
    database_.reset();
    QSqlDatabase::removeDatabase(name_);
}
