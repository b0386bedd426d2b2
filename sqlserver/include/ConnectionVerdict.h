#pragma once

#include <QString>
#include <QStringList>

#include "LoginEncryption.h"
#include "ServerTlsProbe.h"

// What came of opening a connection to a SQL Server, in the words a user can
// act on: which part failed (the name, the instance, the port, the network,
// the login, the database, the driver) rather than one text for all of them.

enum class ConnectionVerdict {
    Connected,           // logged in (for the connection test: the version and collation are known)
    ServerNotFound,      // the server's name does not resolve (or is empty)
    NameLookupSilent,    // the name server gave no answer within the bound
    PortNotNumber,       // the text after the comma is no port number
    BrowserSilent,       // a named instance, and the server's browser (UDP 1434) did not answer
    InstanceNotListed,   // the browser answered, without that instance
    InstanceWithoutTcp,  // the browser knows the instance, which takes no TCP connections
    NothingListening,    // the machine refused the connection: no server on that port
    NoAnswer,            // the connection or the server's answer did not come within the bound
    QueryNotAnswered,    // the login went through, then a query got no answer within the bound
    LoginRefused,        // the server refused the login and said why
    DatabaseMissing,     // logged in, but the database does not exist or the login may not use it
    UnpassableValue,     // a login value holds "};", which the ODBC driver cannot take
    DriverMissing,       // Qt's ODBC driver or FreeTDS's is not installed
    EncryptionFailed,    // the encrypted link could not be set up
    EncryptionUnsupported,  // encryption is required and the server offers none
    CertificateUntrusted,  // neither trusted beside MySet.ini nor vouched for by the system's store
    CertificateChanged,    // another certificate than the one trusted beside MySet.ini
    CertificateExpired,    // a trusted certificate out of its dates
    CertificateWrongName,  // a trusted certificate made out for another name
    Failed,                // anything else; the driver's own reason
};

struct ConnectionCheckResult {
    ConnectionVerdict verdict = ConnectionVerdict::Failed;
    QString server;    // as typed
    QString database;  // as typed
    // The server's or the driver's own words, shown after the cause in
    // parentheses, never alone.
    QString reason;
    // For Connected (the connection test): SERVERPROPERTY('ProductVersion')
    // and ('Collation').
    QString productVersion;
    QString collation;
    // For the verdicts that say how long nothing came: the seconds really
    // waited (the bound, or more when a step outlasted it).
    int boundSeconds = 0;
    // For InstanceNotListed: the instances the browser named.
    QStringList instances;
    // For UnpassableValue: which value, as the window names it ("密码").
    QString valueName;
    // How the login was to be encrypted, and what the server's TLS showed
    // when it was looked at (the connection test, and a refusal that needs
    // its reason); tls.answered is false when it was not.
    LoginEncryption encryption = LoginEncryption::Request;
    // The certificates trusted for the server (SqlServerLogin::trustFile).
    QString trustFile;
    ServerTls tls;
    // For CertificateChanged: the fingerprint of the certificate trusted.
    QString trustedFingerprint;
};

// "SQL Server 2008 R2" for "10.50.6000.34", "SQL Server 2000" for "8.00.2039";
// empty for a version this tool does not know by name (a newer one).
QString ProductYearName(const QString& productVersion);

// One sentence naming the cause, in Chinese, the server's or driver's words
// after it in parentheses; empty for Connected. Without a full stop, so each
// screen ends it as it needs.
QString ConnectionCauseText(const ConnectionCheckResult& check);

// What the connection test says of the encryption: whether the login and the
// session were encrypted, the TLS version, the certificate's subject and
// fingerprint, and why a certificate cannot be trusted for long; empty when
// the server's TLS was not looked at.
QString EncryptionReportText(const ConnectionCheckResult& check);

// The certificate may be trusted beside MySet.ini: the server presented one
// of its own making (not the one a server makes afresh at each start) for the
// server's name, and nothing is trusted yet. Once something is, another
// certificate is never offered: that is what an impostor would present.
bool OffersCertificateTrust(const ConnectionCheckResult& check);

// The question that offers it ("信任此证书？"), naming the certificate.
QString CertificateTrustQuestion(const ConnectionCheckResult& check);

// What Setvanta's test shows in its box: the success with the version (by
// its year where known, and the number) and the collation, or the cause of
// the failure and what to check.
QString ConnectionCheckText(const ConnectionCheckResult& check);

// Safrendo's status line when its start-up connection failed. The network
// failures keep the designed text, with their cause after it; a refused login
// and a server that stopped answering are said as what they are.
QString StartupConnectionText(const ConnectionCheckResult& check);
