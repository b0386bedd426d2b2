#include <gtest/gtest.h>

#include "UrlParts.h"

namespace {

struct UrlCase {
    const char* url;
    const char* host;
    const char* path;
    const char* scheme = "http";
};

class UrlPartsTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlPartsTest, SplitsHostAndPath) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(GetUrlHost(QString::fromUtf8(c.url)), QString::fromUtf8(c.host));
    EXPECT_EQ(GetUrlPath(QString::fromUtf8(c.url)), QString::fromUtf8(c.path));
    EXPECT_EQ(GetUrlScheme(QString::fromUtf8(c.url)), QString::fromUtf8(c.scheme));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, UrlPartsTest,
    ::testing::Values(UrlCase{"http://update.dormivo.lan/update/QV_Lodvik/Main.exe",
                              "update.dormivo.lan", "update/QV_Lodvik/Main.exe"},
                      UrlCase{"HtTp://Host/a", "Host", "a"},
                      UrlCase{"  \t http://host/a/b.txt\r\n", "host", "a/b.txt"},
                      UrlCase{"host/a/b", "host", "a/b"},  // without the scheme all the same
                      UrlCase{"http://host:8080/a", "host:8080", "a"},
                      UrlCase{"http://host", "host", ""}, UrlCase{"http://host/", "host", ""},
                      UrlCase{"https://host:8443/a", "host:8443", "a", "https"},
                      UrlCase{" HTTPS://host", "host", "", "https"},
                      UrlCase{"http://host/更新/数据.dll", "host", "更新/数据.dll"},
                      UrlCase{"", "", ""}));

}  // namespace
