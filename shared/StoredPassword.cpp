#include "StoredPassword.h"

#include <cctype>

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

bool IsStoredPasswordReadable(const QString& stored) {
    if (stored.isEmpty()) return true;
    if (stored.size() % 16 != 0) return false;
    for (const QChar ch : stored)
        if (ch.unicode() > 0x7f || !std::isxdigit(int(ch.unicode()))) return false;
    try {
        DesDecryptFromHex(stored.toLatin1(), QByteArray(kCipherKeyText));
        return true;
    } catch (const DesError&) {
        return false;
    }
}

QString StoredPasswordUnreadableText() {
    return QString::fromUtf16(u"保存的密码无法解密，请用连接设置工具重新保存。");
}
