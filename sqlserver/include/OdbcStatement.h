#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <mutex>

#include "DatabaseRoutineError.h"
#include "StatementFailure.h"

class QSqlDriver;
class QSqlQuery;

// Statements of our own on an open Qt ODBC connection, run through the ODBC
// calls themselves: Qt's driver gives no way to bound a statement in time, to
// cancel it from another thread, or to read a statement's records with their
// message numbers, so progress can be told from the reason of a failure.

// Lets another thread cancel the statement a worker runs, or is about to run.
class StatementCancel {
  public:
    // Any thread. A running statement ends at once with an error (the driver
    // sends the server an attention, and the server stops the work); one not
    // started yet does not start. A cancel that comes in the instant before
    // the statement goes out can pass unseen by the driver, so whoever
    // cancels repeats it until the worker has ended; repeating is harmless.
    void cancel();
    bool cancelled() const;

    // For the runner: the statement handle now running, or none. attach is
    // false, and attaches nothing, once cancelled.
    bool attach(void* statement);
    void detach();

  private:
    // Guards FStatement: the worker frees its handle only after detaching.
    mutable std::mutex FMutex;
    void* FStatement = nullptr;
    // Atomic as well, so the worker's look at it between results holds on
    // its own, whatever the driver's cancel does meanwhile.
    std::atomic<bool> FCancelled{false};
};

// A statement ended by StatementCancel::cancel.
class StatementCancelled : public DatabaseRoutineError {
  public:
    StatementCancelled();
};

// The server did not answer within the bound, or the link to it broke: the
// failure is the connection's, not the statement's.
class ConnectionFailed : public DatabaseRoutineError {
  public:
    using DatabaseRoutineError::DatabaseRoutineError;
};

// The server sent nothing at all (no progress, no result) for the bound the
// statement was given; the driver has cancelled the statement.
class ServerSilent : public ConnectionFailed {
  public:
    using ConnectionFailed::ConnectionFailed;
};

// "服务器 60 秒没有应答": what a statement that passed its bound says.
QString ServerSilentText(int seconds);
// What a statement on a connection that is not open says.
QString ConnectionNotOpenText();
// What an answer without the column a question reads says.
QString MissingColumnText(const QString& column);

// Runs text as one batch and reads every result to its end, so a BACKUP or
// RESTORE has finished on the server when it returns. Throws
// DatabaseRoutineError with FailureReason of the records when a result is an
// error, StatementCancelled when cancel was used. cancel may be null.
// onMessage (may be empty) gets each informational message, in order, as the
// driver hands it over. silenceSeconds > 0 bounds how long the server may
// send nothing at all: the driver then cancels, waits as long again for the
// server to take the cancel, and the call throws ServerSilent; 0 waits as
// long as the server works.
void ExecuteToEnd(const QSqlDriver* connection, const QString& text, StatementCancel* cancel,
                  const ServerMessageHandler& onMessage = {}, int silenceSeconds = 0);

// The rows of a query as text: its column names and, per row, one text per
// column (a null text for NULL).
struct QueryRows {
    QStringList columns;
    QList<QStringList> rows;

    // The value of the named column (any letter case) in that row; a null
    // text when there is no such column or row.
    QString value(qsizetype row, const QString& column) const;
    bool hasColumn(const QString& column) const;
};

// Runs a row-returning statement (a SELECT, a procedure, RESTORE HEADERONLY
// or FILELISTONLY) and reads the rows of its first result that has columns.
// It may take at most timeoutSeconds, and cancel (may be null) ends it. Throws
// ConnectionFailed when the bound passes or the link breaks,
// StatementCancelled after a cancel, DatabaseRoutineError with the server's
// reason when the server refuses it.
QueryRows RowsOf(const QSqlDriver* connection, const QString& text, StatementCancel* cancel,
                 int timeoutSeconds);

// Runs a row-returning query that may take at most timeoutSeconds and gives
// the text of the named column (any letter case) of its first row; empty
// when there is no row. Throws ConnectionFailed when the bound passes (the
// driver then cancels the query or, when the server does not answer even
// that, gives the connection up) or the link breaks, DatabaseRoutineError on
// any other error.
QString FirstRowText(const QSqlDriver* connection, const QString& text, const QString& column,
                     int timeoutSeconds);

// FailureReason of the records a Qt query's last call left on its statement;
// empty when there are none.
QString QueryFailureReason(const QSqlQuery& query);
