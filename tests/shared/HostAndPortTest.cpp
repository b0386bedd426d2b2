/*
 * Runs SplitHostAndPort over a table of host texts, each with the name and port expected from it
 * or marked as invalid. A text without a port gets port 80, and an IPv6 address must be bracketed,
 * with the port after the bracket. A port of 0, above 65535, empty, not all digits or negative
 * makes the whole text invalid, and so do an empty name, an unclosed bracket and stray text after
 * the bracket.
 */
#include <gtest/gtest.h>

#include "HostAndPort.h"

namespace {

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
    // For invalid cases only the absence of a result is checked, so their empty name and zero port
    // are never compared.
    if (!split) return;
    EXPECT_EQ(split->name, QString::fromUtf8(c.name));
    EXPECT_EQ(split->port, c.port);
}

// host:65535 passes while host:65536 and host:0 fail, which fixes the accepted port range at 1 to
// 65535.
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
