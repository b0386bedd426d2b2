#pragma once

#include <QString>

#include "Outcome.h"
#include "SqlServerLogin.h"

class SettingsFile;
class SettingsReader;

// The QV_DBSET section of MySet.ini, read and written here alone: the server,
// user and password of the login, how it is encrypted, and the database
// Setvanta names; with the certificate trusted beside the file, if there is one.
struct StoredLogin {
    SqlServerLogin login;
    QString database;  // QV_DBN
    // Why the stored password gives none (the login then holds an empty one);
    // done otherwise.
    Outcome storedPassword;
};

// Missing keys give empty texts.
StoredLogin ReadStoredLogin(const SettingsReader& file);

// Writes the five keys, the password as storedPassword (already enciphered,
// so a password the cipher refuses never reaches this point).
void WriteStoredLogin(SettingsFile& file, const SqlServerLogin& login, const QString& database,
                      const QString& storedPassword);
