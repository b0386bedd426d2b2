#pragma once

#include <QString>

#include "ConnectionVerdict.h"
#include "SqlServerLogin.h"

// Setvanta's "测试连接": logs in to the server's master catalog with the
// login as typed, then asks for the server's version and collation and
// whether the login may use the database. Runs on the calling thread and
// waits on the server, so a window calls it from a worker. The login is bound
// by boundSeconds as a whole (OpenSqlServer), and so is each question after
// it: the check stays within a few times that even against a server that
// stops answering half-way.
ConnectionCheckResult CheckSqlServerLogin(const SqlServerLogin& login, const QString& database,
                                    int boundSeconds);
