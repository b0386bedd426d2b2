/*
 * Turns a password into DES hex text of its GB18030 bytes and back, using the build's cipher key
 * for both ways.
 */
#include "StoredPassword.h"

#include <cctype>

#include "BuildSettings.h"
#include "EncryptDes.h"
#include "Gb18030.h"

QString EncryptPasswordForStorage(const QString& password) {
    return QString::fromLatin1(DesEncryptToHex(toGb18030(password), QByteArray(kCipherKeyText)));
}

Result<QString> DecryptStoredPassword(const QString& stored) {
    // An empty stored value is a valid empty password, not a failure.
    if (stored.isEmpty()) return QString();
    const Outcome unreadable = Failure(StoredPasswordUnreadableText());
    // Each 8-byte block is 16 hex digits, so a 15-digit value is refused before any deciphering.
    if (stored.size() % 16 != 0) return unreadable;
    for (const QChar ch : stored)
        if (ch.unicode() > 0x7f || !std::isxdigit(int(ch.unicode()))) return unreadable;
    try {
        return fromGb18030(DesDecryptFromHex(stored.toLatin1(), QByteArray(kCipherKeyText)));
    } catch (const DesError&) {
        return unreadable;
    }
}

QString StoredPasswordUnreadableText() {
    return QString::fromUtf16(u"保存的密码无法解密，请用连接设置工具重新保存。");
}
