/*
 * Checks how ODBC connection strings for the FreeTDS driver are built. OdbcConnectionValue leaves
 * plain values as they are, wraps values in braces where they could end early, and refuses values
 * it cannot pass. FreeTdsConnectionString joins the driver, server, credentials, database and
 * fixed options in one order. When given a driver section name, it names the server by that
 * section and requires encryption; DriverTrustSectionText writes that section. The file also
 * checks the parsing of the encryption setting text.
 */
#include <gtest/gtest.h>

#include "DriverTrustSection.h"
#include "QtPrinters.h"
#include "SqlServerConnection.h"

namespace {

struct ConnectionStringCase {
    const char* value;
    const char* expected;
};

class OdbcValueTest : public ::testing::TestWithParam<ConnectionStringCase> {};

// Quotes, "=" and spaces pass unchanged. A ";", a leading "{" or any "}" causes the value to be
// wrapped in braces, and the inner text stays as it was, so "a}" becomes "{a}}".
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

// Braced, "x};DATABASE=master" would close after "x" and leave DATABASE=master as a key of its
// own, so the value is refused with DatabaseRoutineError.
TEST(OdbcValueRefusalTest, AValueThatWouldEndItsBracesEarlyIsRefused) {
    EXPECT_THROW(OdbcConnectionValue("x};DATABASE=master"), DatabaseRoutineError);
}

TEST(FreeTdsConnectionStringTest, NamesTheDriverAndEveryValueInOrder) {
    // A login given only three fields uses Request, which shows up as Encryption=request; the
    // backslash instance form passes through verbatim.
    EXPECT_EQ(FreeTdsConnectionString({"db1\\SQL2000", "sa", "pw"}, "master"),
              "DRIVER={FreeTDS};SERVER=db1\\SQL2000;UID=sa;PWD=pw;DATABASE=master;"
              "TDS_Version=7.1;ClientCharset=UTF-8;Encryption=request");
    // "p;w" is braced by the value rule; LoginEncryption::Off becomes Encryption=off.
    EXPECT_EQ(
        FreeTdsConnectionString({"10.0.0.5,1433", "sa", "p;w", LoginEncryption::Off}, "QV_Lodvik"),
        "DRIVER={FreeTDS};SERVER=10.0.0.5,1433;UID=sa;PWD={p;w};DATABASE=QV_Lodvik;"
        "TDS_Version=7.1;ClientCharset=UTF-8;Encryption=off");
}

// A certificate is checked only for a server named by a section of the
// driver's configuration, and then encryption is required whatever the
// login asked.
TEST(FreeTdsConnectionStringTest, ACheckedCertificateNamesTheServerBySection) {
    // With a section name, SERVER= gives way to SERVERNAME=, and Encryption=require replaces the
    // login's default request.
    EXPECT_EQ(FreeTdsConnectionString({"db1,1433", "sa", "pw"}, "master", "dormivo_ab12"),
              "DRIVER={FreeTDS};SERVERNAME=dormivo_ab12;UID=sa;PWD=pw;DATABASE=master;"
              "TDS_Version=7.1;ClientCharset=UTF-8;Encryption=require");
    // The section repeats tds version 7.1 and require from the connection string, and adds the CA
    // file and the hostname check as tab-indented lines.
    EXPECT_EQ(DriverTrustSectionText("dormivo_ab12", "db1.example", 1433, "/tmp/x/trust.pem"),
              "[dormivo_ab12]\n\thost = db1.example\n\tport = 1433\n\ttds version = 7.1\n"
              "\tencryption = require\n\tca file = /tmp/x/trust.pem\n"
              "\tcheck certificate hostname = yes\n");
    EXPECT_TRUE(HostFitsDriverSection("db1.example"));
    EXPECT_TRUE(HostFitsDriverSection("fe80::1"));
    // A newline would add a line of its own to the section, such as another ca file; a space or
    // "#" is refused too, while the colons of an IPv6 address are accepted.
    EXPECT_FALSE(HostFitsDriverSection("db1\n\tca file = /dev/null"));
    EXPECT_FALSE(HostFitsDriverSection("db1 #"));
}

// A missing value gives Request, while an unrecognised one such as "of" gives the stricter
// Require; case and surrounding blanks are ignored.
TEST(LoginEncryptionTest, AMissingValueRequestsAndAnUnknownOneRequires) {
    const struct {
        const char* text;
        LoginEncryption encryption;
    } cases[] = {{"", LoginEncryption::Request},
                 {"request", LoginEncryption::Request},
                 {" REQUIRE ", LoginEncryption::Require},
                 {"off", LoginEncryption::Off},
                 {"of", LoginEncryption::Require}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LoginEncryptionFromText(c.text), c.encryption);
    }
    // Each of the three values survives a round trip through its text.
    for (const LoginEncryption e :
         {LoginEncryption::Request, LoginEncryption::Require, LoginEncryption::Off})
        EXPECT_EQ(LoginEncryptionFromText(LoginEncryptionText(e)), e);
}

}  // namespace
