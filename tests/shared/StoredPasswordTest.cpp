#include <gtest/gtest.h>

#include "StoredPassword.h"

TEST(StoredPasswordTest, RoundTrips) {
    const QString chinese = QString::fromUtf8("密码Ab1 空格");
    const Result<QString> deciphered = DecryptStoredPassword(EncryptPasswordForStorage(chinese));
    ASSERT_TRUE(deciphered.ok());
    EXPECT_EQ(deciphered.value(), chinese);
    EXPECT_EQ(EncryptPasswordForStorage(QString()), QString());
    ASSERT_TRUE(DecryptStoredPassword(QString()).ok());
    EXPECT_EQ(DecryptStoredPassword(QString()).value(), QString());
}

// Text this system could not have written gives no password, never the
// cipher's key or the readable part, and says why.
TEST(StoredPasswordTest, UnreadableTextGivesNoPasswordButItsReason) {
    const QString stored = EncryptPasswordForStorage("sa");
    for (const QString& text : {QStringLiteral("12XZ34"), stored + "7", stored.chopped(2),
                                QStringLiteral("ZZZZZZZZZZZZZZZZ"), QString::fromUtf8("密码")}) {
        SCOPED_TRACE(text.toStdString());
        const Result<QString> deciphered = DecryptStoredPassword(text);
        EXPECT_FALSE(deciphered.ok());
        EXPECT_EQ(deciphered.reason(), StoredPasswordUnreadableText());
    }
}
