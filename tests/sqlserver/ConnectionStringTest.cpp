#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "SqlServerConnection.h"

namespace {

struct ConnectionStringCase {
    const char* value;
    const char* expected;
};

class OdbcValueTest : public ::testing::TestWithParam<ConnectionStringCase> {};

TEST_P(OdbcValueTest, QuotesOnlyWhatCouldEndTheValue) {
    EXPECT_EQ(OdbcConnectionValue(QString::fromUtf8(GetParam().value)),
              QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Values, OdbcValueTest,
    ::testing::Values(ConnectionStringCase{"secret", "secret"}, ConnectionStringCase{"", ""},
                      ConnectionStringCase{"it's \"x\" = 1", "it's \"x\" = 1"},
                      ConnectionStringCase{"a;DATABASE=other", "{a;DATABASE=other}"},
                      ConnectionStringCase{"{braced}", "{{braced}}"},
                      ConnectionStringCase{"a}b", "{a}b}"}, ConnectionStringCase{"a}", "{a}}"},
                      ConnectionStringCase{"密码;1", "{密码;1}"}));

TEST(OdbcValueRefusalTest, AValueThatWouldEndItsBracesEarlyIsRefused) {
    EXPECT_THROW(OdbcConnectionValue("x};DATABASE=master"), DatabaseRoutineError);
}

TEST(FreeTdsConnectionStringTest, NamesTheDriverAndEveryValueInOrder) {
    EXPECT_EQ(FreeTdsConnectionString({"db1\\SQL2000", "sa", "pw"}, "master"),
              "DRIVER={FreeTDS};SERVER=db1\\SQL2000;UID=sa;PWD=pw;DATABASE=master;"
              "TDS_Version=7.1;ClientCharset=UTF-8");
    EXPECT_EQ(FreeTdsConnectionString({"10.0.0.5,1433", "sa", "p;w"}, "QV_Lodvik"),
              "DRIVER={FreeTDS};SERVER=10.0.0.5,1433;UID=sa;PWD={p;w};DATABASE=QV_Lodvik;"
              "TDS_Version=7.1;ClientCharset=UTF-8");
}

}  // namespace
