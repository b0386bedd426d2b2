#pragma once

#include <QString>
#include <optional>

class SettingsFile;

// Where the update server of a program folder is. MySet.ini's [UPDATE]
// UpdateHost names it, set in Setvanta or by scripts/install.sh --update-host,
// so an office points installed tools at its own server without a rebuild;
// absent or empty, the value built in (DORMIVO_UPDATE_HOST) holds.
//
// A value is "host", "host:port", "[IPv6]" or "[IPv6]:port", asked over plain
// http (port 80 unless given), or the same after "http://" or "https://",
// asked as the scheme says. A trailing "/" may stand; no path may follow the
// host, since the updater adds its own (kUpdateServerFolder). Blanks around
// the value do not count.

// Why value cannot name the update server, as a Chinese phrase ("端口必须是
// 1到65535之间的数字"); nothing when it can. The empty value is no server
// at all and is refused as well: the callers take it for "the built-in one"
// before asking.
std::optional<QString> UpdateHostRefusal(const QString& value);

// "升级服务器地址“value”无法使用：reason", what a user reads.
QString UpdateHostRefusalText(const QString& value, const QString& reason);

// What goes into and comes out of the file: the value without the blanks
// around it.
QString TidyUpdateHost(const QString& value);

// The update server Novaroll asks: the setting when it holds anything, else
// builtIn. A setting that holds a refused value is returned as it is, so the
// run says why it cannot ask it rather than quietly asking another server.
QString UpdateHostToAsk(const SettingsFile& settings, const QString& builtIn);
