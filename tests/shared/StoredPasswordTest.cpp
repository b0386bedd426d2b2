#include <gtest/gtest.h>

#include "StoredPassword.h"

TEST(StoredPasswordTest, RoundTripsAndFallsBack) {
    const QString chinese = QString::fromUtf8("密码Ab1 空格");
    EXPECT_EQ(DecryptStoredPassword(EncryptPasswordForStorage(chinese)), chinese);
    EXPECT_EQ(EncryptPasswordForStorage(QString()), QString());
    EXPECT_EQ(DecryptStoredPassword(QString()), QString());
    // A character that is no hex digit within a pair: the key text itself.
    EXPECT_EQ(DecryptStoredPassword("12XZ34"), QString("pelwarndoxe"));
    // An odd length is no failure: the last digit is ignored.
    const QString stored = EncryptPasswordForStorage("sa");
    EXPECT_EQ(DecryptStoredPassword(stored + "7"), QString("sa"));
}
