#pragma once

#include <QString>
#include <optional>

#include "ConnectionVerdict.h"

class QSqlDatabase;

// Logging in to a SQL Server and saying what came of it, for Setvanta's
// "测试连接" and for Safrendo's start-up connection. Runs on the calling
// thread and waits on the server, so a window calls it from a worker.

// Gives a connection that SetSqlServerConnection pointed at a server its own
// bound on the login, keeping the other options it was given.
void SetLoginTimeout(QSqlDatabase& connection, int seconds);

// Opens a connection that SetSqlServerConnection pointed at server. Nothing
// when it opened; otherwise why not: a refusal the server sent is the login's
// fault, any other failure is asked of the network (ServerReach.h), which is
// done only then, so a working server sees nothing but the login.
std::optional<ConnectionCheck> OpenOrExplain(QSqlDatabase& connection, const QString& server,
                                             int boundSeconds);

// The values as the user typed them, not yet saved.
struct SqlLoginValues {
    QString server;
    QString user;
    QString password;
    QString database;
};

// Logs in to the server's master catalog with the values, then asks for the
// server's version and collation and whether the login may use the database.
// Each wait (the login, each question) is bound by boundSeconds; the whole
// check stays within a few times that even against a server that stops
// answering half-way.
ConnectionCheck CheckSqlServerLogin(const SqlLoginValues& login, int boundSeconds);

// The questions it asks, each one row with one column named as the function.
QString CollationQuery();
// 1 when the login may use the database, 0 when it may not, NULL when there is
// no such database.
QString DatabaseAccessQuery(const QString& database);
