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

struct HostCase {
    const char* host;
    bool valid;
    const char* name;
    quint16 port;
};

class HostAndPortTest : public ::testing::TestWithParam<HostCase> {};

TEST_P(HostAndPortTest, TakesThePortWhenGiven) {
    const HostCase& c = GetParam();
    const std::optional<HostAndPort> split = SplitHostAndPort(QString::fromUtf8(c.host));
    ASSERT_EQ(split.has_value(), c.valid);
    if (!split) return;
    EXPECT_EQ(split->name, QString::fromUtf8(c.name));
    EXPECT_EQ(split->port, c.port);
}

INSTANTIATE_TEST_SUITE_P(
    Hosts, HostAndPortTest,
    ::testing::Values(HostCase{"update.dormivo.lan", true, "update.dormivo.lan", 80},
                      HostCase{"127.0.0.1:8080", true, "127.0.0.1", 8080},
                      HostCase{"host:65535", true, "host", 65535},
                      HostCase{"[::1]", true, "::1", 80}, HostCase{"[::1]:81", true, "::1", 81},
                      HostCase{"host:0", false, "", 0}, HostCase{"host:65536", false, "", 0},
                      HostCase{"host:", false, "", 0}, HostCase{"host:8o", false, "", 0},
                      HostCase{"host:-1", false, "", 0}, HostCase{":80", false, "", 0},
                      HostCase{"[::1", false, "", 0}, HostCase{"[::1]x", false, "", 0},
                      HostCase{"", false, "", 0}));

}  // namespace
