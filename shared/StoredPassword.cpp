#include "StoredPassword.h"

#include "BuildSettings.h"
#include "EncryptDes.h"
#include "Gb18030.h"

QString EncryptPasswordForStorage(const QString& password) {
    return QString::fromLatin1(DesEncryptToHex(toGb18030(password), QByteArray(kCipherKeyText)));
}

QString DecryptStoredPassword(const QString& stored) {
    try {
        // Pairs are taken over the file's own bytes, as the Windows tools did.
        return fromGb18030(DesDecryptFromHex(toGb18030(stored), QByteArray(kCipherKeyText)));
    } catch (const DesError&) {
        return fromGb18030(QByteArray(kCipherKeyText));
    }
}
