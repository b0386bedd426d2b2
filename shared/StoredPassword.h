#pragma once

#include <QString>

// The SQL Server password as MySet.ini keeps it (QV_DBSET/QV_PW): the DES hex
// text of its GB18030 bytes under the build's cipher key.

QString EncryptPasswordForStorage(const QString& password);

// A stored value that cannot be deciphered gives the key text itself, as the
// Windows tools did; an empty value gives an empty password.
QString DecryptStoredPassword(const QString& stored);

// Whether a stored value is cipher text this system could have written: empty,
// or hexadecimal digits, 16 for each block of 8 bytes, that decipher. A value
// that is not (cut short, typed by hand) makes no password worth a login.
bool IsStoredPasswordReadable(const QString& stored);

// What a tool says when IsStoredPasswordReadable is false.
QString StoredPasswordUnreadableText();
