#include <gtest/gtest.h>

#include "QueryTimeoutHold.h"

// What a statement's failure adds when the driver did not keep the time-out
// it was asked for, from the driver's answer to setting it and the value it
// gives back.
TEST(QueryTimeoutHoldTest, SaysWhenTheDriverDidNotKeepTheTimeOut) {
    struct Case {
        const char* name;
        bool accepted;
        std::optional<unsigned long long> readBack;
        const char* driverWords;
        const char* said;
    } const cases[] = {
        {"kept as asked", true, 15, "", ""},
        {"kept, nothing read back", true, std::nullopt, "", ""},
        {"changed to none (01S02)", true, 0, "Option value changed",
         "ODBC 驱动把 15 秒的语句时限改成了不限时，服务器不回应时该语句不会自动取消"},
        {"changed to another value", true, 30, "Option value changed",
         "ODBC 驱动把 15 秒的语句时限改成了 30 秒"},
        {"refused", false, 0, "Optional feature not implemented",
         "ODBC 驱动不接受 15 秒的语句时限（Optional feature not implemented），"
         "服务器不回应时该语句不会自动取消"},
        {"refused without words", false, std::nullopt, "",
         "ODBC 驱动不接受 15 秒的语句时限，服务器不回应时该语句不会自动取消"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(
            QueryTimeoutNotHeldText(15, c.accepted, c.readBack, QString::fromUtf8(c.driverWords)),
            QString::fromUtf8(c.said));
    }
}
