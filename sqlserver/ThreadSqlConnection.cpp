#include "ThreadSqlConnection.h"

#include <atomic>

namespace {
std::atomic<quint64> connectionCounter{0};
}

ThreadSqlConnection::ThreadSqlConnection()
    : FName(QStringLiteral("safrendo-sql-%1").arg(++connectionCounter)),
      FDatabase(QSqlDatabase::addDatabase(QStringLiteral("QODBC"), FName)) {}

ThreadSqlConnection::~ThreadSqlConnection() {
    FDatabase->close();
    // The registry refuses to forget a connection while a handle to it lives.
    FDatabase.reset();
    QSqlDatabase::removeDatabase(FName);
}
