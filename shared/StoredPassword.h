#pragma once

#include <QString>

// The SQL Server password as MySet.ini keeps it (QV_DBSET/QV_PW): the DES hex
// text of its GB18030 bytes under the build's cipher key.

QString EncryptPasswordForStorage(const QString& password);

// A stored value that cannot be deciphered gives the key text itself, as the
// Windows tools did; an empty value gives an empty password.
QString DecryptStoredPassword(const QString& stored);
