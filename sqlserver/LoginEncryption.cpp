/*
 * Converts the login-encryption setting between its stored text, its enumeration and the label
 * shown to users.
 */
#include "LoginEncryption.h"

LoginEncryption LoginEncryptionFromText(const QString& text) {
    const QString value = text.trimmed().toLower();
    if (value.isEmpty() || value == u"request") return LoginEncryption::Request;
    if (value == u"off") return LoginEncryption::Off;
    // Any other text, a misspelling included, asks for the strictest setting: require.
    return LoginEncryption::Require;
}

QString LoginEncryptionText(LoginEncryption encryption) {
    switch (encryption) {
        case LoginEncryption::Require:
            return QStringLiteral("require");
        case LoginEncryption::Off:
            return QStringLiteral("off");
        case LoginEncryption::Request:
            break;
    }
    // "request" is the spelling for Request and for any value outside the enumeration.
    return QStringLiteral("request");
}

QString LoginEncryptionLabel(LoginEncryption encryption) {
    switch (encryption) {
        case LoginEncryption::Require:
            return QString::fromUtf16(u"必须加密");
        case LoginEncryption::Off:
            return QString::fromUtf16(u"不加密");
        case LoginEncryption::Request:
            break;
    }
    return QString::fromUtf16(u"尽量加密");
}
