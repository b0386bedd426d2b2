#pragma once

#include <QString>
#include <optional>

// The host part of an address, "name[:port]", split. Shared because the
// update server is typed in Setvanta and on install.sh's command line and
// asked by Novaroll: all three must take and refuse the same values.

struct HostAndPort {
    QString name;
    quint16 port = 80;
};

// "name", "name:8080", "[::1]" or "[::1]:8080"; port 80 when none is given.
// Nothing when the port is not a number from 1 to 65535 or the name is empty.
std::optional<HostAndPort> SplitHostAndPort(const QString& host);
