#pragma once

#include <QList>
#include <QString>

// What to tell the user when a statement or a connection fails, from the
// driver's diagnostic records. A BACKUP or RESTORE sends its progress as
// informational records too, so they are told apart from the ones that say
// what went wrong.

// One diagnostic record as the driver gives it.
struct DiagnosticRecord {
    QString sqlState;     // five characters; class "01" is a warning or a server's message
    int nativeError = 0;  // the server's message number, e.g. 3211 for progress
    QString text;         // with the driver's "[unixODBC][FreeTDS][SQL Server]" tags
};

// The text shown when the connection to the server went away mid-statement.
QString ConnectionLostText();

// The text without the driver's bracketed tags, blanks collapsed.
QString WithoutDriverTags(const QString& text);

// A progress message, by the server's rule (ServerMessages.h), read without
// the driver's tags.
bool IsProgressMessage(const DiagnosticRecord& record);

// A record that says the link to the server is broken: SQLSTATE 08S01, or
// the driver's own "Read from the server failed", "Write to the server
// failed" or "Unexpected EOF from the server".
bool IsConnectionLost(const DiagnosticRecord& record);

// A record that says the server did not answer within the bound.
bool IsTimeout(const DiagnosticRecord& record);

// The reason for a failure: ConnectionLostText() when the link broke;
// otherwise the error records (not class "01") in order; only when there is
// none of those, the informational ones that are not progress; empty when
// nothing is left.
QString FailureReason(const QList<DiagnosticRecord>& records);
