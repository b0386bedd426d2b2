#pragma once

#include <QString>

#include "ServerReach.h"

// What came of trying a login to a SQL Server, in the words a user can act
// on: which part failed (the name, the port, the network, the login, the
// database) rather than one text for all of them.

enum class ConnectionVerdict {
    Connected,         // logged in; the version and collation are known
    ServerNotFound,    // the server's name does not resolve (or is empty)
    NothingListening,  // the machine refused the connection: no server on that port
    NoAnswer,          // the connection or the server's answer did not come within the bound
    QueryNotAnswered,  // the login went through, then a query got no answer within the bound
    LoginRefused,      // the server refused the login and said why
    DatabaseMissing,   // logged in, but the database does not exist or the login may not use it
    Failed,            // anything else; the driver's own reason
};

struct ConnectionCheck {
    ConnectionVerdict verdict = ConnectionVerdict::Failed;
    QString server;    // as typed
    QString database;  // as typed
    // The server's words for LoginRefused, the driver's for Failed.
    QString reason;
    // For Connected: SERVERPROPERTY('ProductVersion') and ('Collation').
    QString productVersion;
    QString collation;
    // The bound the check kept, for "no answer within N seconds".
    int boundSeconds = 0;
};

// A login failed; serverAnswered: the server itself sent the refusal (its
// message came through the driver). Otherwise what the network says decides;
// a machine that takes the connection but never completes the login did not
// answer.
ConnectionVerdict VerdictOfFailedLogin(bool serverAnswered, ServerReach reach);

// "SQL Server 2008 R2" for "10.50.6000.34", "SQL Server 2000" for "8.00.2039";
// empty for a version this tool does not know by name (a newer one).
QString ProductYearName(const QString& productVersion);

// What Setvanta's test shows in its box: the success with the version (by
// its year where known, and the number) and the collation, or the cause of
// the failure and what to check.
QString ConnectionCheckText(const ConnectionCheck& check);

// Safrendo's status line when its start-up connection failed. The network
// failures keep the designed text, with their cause after it; a refused login
// and a server that stopped answering are said as what they are.
QString StartupConnectionText(const ConnectionCheck& check);
