#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "DatabaseRoutineError.h"
#include "SqlServerConnection.h"

class QSqlQuery;
class StatementCancel;

// The backup tool's database routines, shared by the backup and restore
// workers. Connections are opened through SqlServerConnection.h; these run
// the workers' statements on them.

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
