#pragma once

#include <QString>

#include "Outcome.h"

// The SQL Server password as MySet.ini keeps it (QV_DBSET/QV_PW): the DES hex
// text of its GB18030 bytes under the build's cipher key.

QString EncryptPasswordForStorage(const QString& password);

// The password a stored value holds; an empty value gives an empty password.
// A value that is not cipher text this system could have written (hexadecimal
// digits, 16 for each block of 8 bytes, that decipher; not cut short, not
// typed by hand) fails with StoredPasswordUnreadableText(): a login with any
// other password could only fail, with the server blaming the login instead
// of the stored text.
Result<QString> DecryptStoredPassword(const QString& stored);

// Why a stored password gives no password.
QString StoredPasswordUnreadableText();
