#pragma once

#include <QString>

// How the login to a SQL Server is protected, as QV_DBSET's QV_ENCRYPT keeps it.
enum class LoginEncryption {
    // Encrypt when the server can, and log in all the same when it cannot.
    // The certificate is checked only when one is trusted for the server
    // (TrustedCertificate.h): a self-signed one cannot be checked otherwise,
    // and most servers present nothing else.
    Request,
    // Refuse a server that cannot encrypt, or whose certificate is neither
    // trusted beside MySet.ini nor signed by an authority of the system's
    // store for the server's name.
    Require,
    // Never encrypt: the password travels in clear.
    Off,
};

// "request" for a missing or empty value, the default of a file the Windows
// tools wrote; a value this tool does not know gives Require, so a typing
// mistake never weakens the login.
LoginEncryption LoginEncryptionFromText(const QString& text);

// What QV_ENCRYPT holds: "request", "require" or "off".
QString LoginEncryptionText(LoginEncryption encryption);

// The choice as Setvanta lists it: "尽量加密", "必须加密", "不加密".
QString LoginEncryptionLabel(LoginEncryption encryption);
