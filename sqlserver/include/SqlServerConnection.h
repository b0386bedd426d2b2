#pragma once

#include <QString>

#include "ConnectionVerdict.h"
#include "DatabaseRoutineError.h"
#include "SqlServerLogin.h"

class QSqlDatabase;
class QSqlError;

// Opening a connection to a SQL Server, for every connection the tools make:
// through Qt's ODBC driver and FreeTDS's ODBC driver, on a QSqlDatabase that
// ThreadSqlConnection made on the calling thread.

// Seconds a whole opening may take (name look-up, the instance's port, the
// connection and the login) before it fails: an unreachable server or one that
// accepts and then says nothing must not hold a worker or a window for ever.
inline constexpr int kLoginTimeoutSeconds = 15;

// One value of an ODBC connection string: as it is, or in braces when it holds
// ";", "{" or "}", so no value can add attributes. FreeTDS ends a braced value
// at the first "}" that is followed by ";" or by the end, and takes "}}" as two
// characters: so a "}" stays single, and a value holding "};" cannot be passed
// safely at all and throws DatabaseRoutineError.
QString OdbcConnectionValue(const QString& value);

// The ODBC connection string for FreeTDS from the login as the user gave it
// and the catalog to open. DBServer may be "host", "host\instance" or
// "host,port". With a trustSection (DriverTrustSection.h) the server is named
// by that section instead, and encryption with the certificate's check is
// required; without one, encryption is as the login asks, unchecked.
QString FreeTdsConnectionString(const SqlServerLogin& login, const QString& catalog,
                                const QString& trustSection = {});

// The driver must encrypt and check the server's certificate: the login
// requires it, or a certificate is trusted for the server (a trusted
// certificate is worthless if a server that offers none is let through).
bool ChecksCertificate(const SqlServerLogin& login);

// The server's own words from a Qt SQL error, without the driver's
// "[unixODBC][FreeTDS][SQL Server]" tags; the driver's text when the server
// said nothing.
QString ServerMessage(const QSqlError& error);

// Closes the connection if it is open, then opens it for the login on the
// catalog, all within boundSeconds: the name is looked up, a named instance's
// port asked of the server's browser, then the driver logs in with what is
// left of the bound. Connected, or why not: a refusal the server sent is the
// login's (or the database's), any other failure is asked of the network,
// which is done only then, so a working server sees nothing but the login.
// When the certificate is checked (ChecksCertificate) and the driver failed,
// the server's TLS is looked at (ServerTlsProbe.h), without a login, to say
// why: no encryption, or which certificate and what is wrong with it.
// With reportTls (the connection test), the server's TLS is looked at after
// a successful login too, so the test can say what was encrypted and with
// which certificate.
ConnectionCheckResult OpenSqlServer(QSqlDatabase& connection, const SqlServerLogin& login,
                              const QString& catalog, int boundSeconds = kLoginTimeoutSeconds,
                              bool reportTls = false);

// OpenSqlServer for a worker, which can only stop: throws ConnectionFailed
// (OdbcStatement.h) when the server did not answer, DatabaseRoutineError
// otherwise, each with the cause in Chinese.
void OpenSqlServerConnection(QSqlDatabase& connection, const SqlServerLogin& login,
                             const QString& catalog, int boundSeconds = kLoginTimeoutSeconds);
