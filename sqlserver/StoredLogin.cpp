/*
 * Reads and writes the stored SQL Server login under the settings keys. Reading decrypts the
 * stored password and picks up a trust file beside the settings file. Writing stores the password
 * text the caller passes and writes no trust file.
 */
#include "StoredLogin.h"

#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "StoredPassword.h"
#include "TrustedCertificate.h"

StoredLogin ReadStoredLogin(const SettingsReader& file) {
    StoredLogin stored;
    stored.login.DBServer = file.readText(kQvSn, QString());
    stored.login.DBUser = file.readText(kQvUn, QString());
    const Result<QString> password = DecryptStoredPassword(file.readText(kQvPw, QString()));
    // A password that fails to decrypt leaves DBPassword unset and keeps the outcome in
    // storedPassword, so the caller can tell why.
    if (password.ok())
        stored.login.DBPassword = password.value();
    else
        stored.storedPassword = password.outcome();
    stored.database = file.readText(kQvDbn, QString());
    stored.login.encryption = LoginEncryptionFromText(file.readText(kQvEncrypt, QString()));
    // Empty when no certificate file exists.
    stored.login.trustFile = ExistingTrustFile(file.fileName());
    return stored;
}

void WriteStoredLogin(SettingsFile& file, const SqlServerLogin& login, const QString& database,
                      const QString& storedPassword) {
    file.writeText(kQvSn, login.DBServer);
    file.writeText(kQvDbn, database);
    file.writeText(kQvUn, login.DBUser);
    file.writeText(kQvPw, storedPassword);
    file.writeText(kQvEncrypt, LoginEncryptionText(login.encryption));
}
