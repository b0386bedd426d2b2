#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "DatabaseRoutineError.h"

class QSqlDatabase;
class QSqlError;
class QSqlQuery;
class StatementCancel;

// The backup tool's database routines, shared by the backup and restore
// workers and the window's start-up connection. They reach SQL Server through
// Qt's ODBC driver and FreeTDS's ODBC driver.

// Seconds a login may take before it fails: an unreachable server or one that
// accepts and then says nothing must not hold a worker for ever.
inline constexpr int kLoginTimeoutSeconds = 15;

// The ODBC connection string for FreeTDS from the four values as the user
// gave them. server may be "host", "host\instance" or "host,port".
QString FreeTdsConnectionString(const QString& password, const QString& user, const QString& server,
                                const QString& catalog);

// One value of an ODBC connection string: as it is, or in braces when it holds
// ";", "{" or "}", so no value can add attributes. FreeTDS ends a braced value
// at the first "}" that is followed by ";" or by the end, and takes "}}" as two
// characters: so a "}" stays single, and a value holding "};" cannot be passed
// safely at all and throws DatabaseRoutineError.
QString OdbcConnectionValue(const QString& value);

// Closes the connection if it is open and points it at the server with the
// given login and catalog. It does not open it (OpenSqlServerConnection does).
// Throws DatabaseRoutineError for a value that cannot be passed safely.
void SetSqlServerConnection(const QString& password, const QString& user, const QString& server,
                            const QString& catalog, QSqlDatabase& connection);

// Opens the connection when it is not open yet (ADO opened it on first use;
// Qt needs it open before a query runs). Throws DatabaseRoutineError with the
// server's message when the login fails.
void OpenSqlServerConnection(QSqlDatabase& connection);

// How RunSqlText runs its statement.
enum class SqlTextMode {
    // A row-returning query, positioned before its first row.
    Rows,
    // Executed with every result it sends read to its end, so a BACKUP or
    // RESTORE has really finished when the call returns (a client that stops
    // reading early cancels it).
    RunToEnd,
};

// Runs text on the query's open connection, replacing what the query held
// before, in the given mode. Throws DatabaseRoutineError with
// the reason of the failure (the server's error records, or the news that the
// connection was lost) when the connection or the statement fails, and
// StatementCancelled when cancel (may be null) was used. In RunToEnd mode,
// silenceSeconds > 0 bounds how long the server may send nothing at all
// (ExecuteToEnd).
void RunSqlText(const QString& text, SqlTextMode mode, QSqlQuery& query,
                StatementCancel* cancel = nullptr, const ServerMessageHandler& onMessage = {},
                int silenceSeconds = 0);

// Runs work, which talks to the server: nothing when it succeeded, the
// server's reason when it refused. A cancel and a lost connection still
// throw, as they end the whole run.
std::optional<QString> RefusalOf(const std::function<void()>& work);

// RunSqlText in SqlTextMode::RunToEnd for a statement the server may refuse
// without the run being over: nothing when it succeeded, the server's reason
// when it refused. A cancel and a lost connection still throw, as they end
// the whole run.
std::optional<QString> RunSqlTextOrRefusal(const QString& text, QSqlQuery& query,
                                           StatementCancel* cancel, int silenceSeconds = 0);

// Size of the file in megabytes (bytes / 1024 / 1024, unrounded); 0 when no
// file is there. Throws DatabaseRoutineError when the file cannot be opened.
double FileSizeMB(const QString& path);

// The server's own words from a Qt SQL error, without the driver's
// "[unixODBC][FreeTDS][SQL Server]" tags; the driver's text when the server
// said nothing.
QString ServerMessage(const QSqlError& error);
