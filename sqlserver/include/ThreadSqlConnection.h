#pragma once

#include <QSqlDatabase>
#include <QString>
#include <optional>

// One ODBC database connection owned by the thread that makes this object: it
// is added under a name no other connection uses, used on this thread only,
// and closed and removed when the object goes. Queries made on it must be
// destroyed first (declare them after this object).
class ThreadSqlConnection {
  public:
    ThreadSqlConnection();
    ~ThreadSqlConnection();
    ThreadSqlConnection(const ThreadSqlConnection&) = delete;
    ThreadSqlConnection& operator=(const ThreadSqlConnection&) = delete;

    QSqlDatabase& database() { return *FDatabase; }
    QString name() const { return FName; }

  private:
    QString FName;
    std::optional<QSqlDatabase> FDatabase;
};
