/*
 * Checks the rules for the update server's address and where that address comes from.
 * UpdateHostRefusal returns nothing for an address it accepts, or a Chinese reason for one it
 * refuses. UpdateHostRefusalText wraps that reason in a sentence for the user. UpdateHostToAsk
 * reads UpdateHost from the [UPDATE] section of a MySet.ini written into a fresh temporary folder,
 * and falls back to the built-in host only when the file, the key or a non-blank value is missing.
 */
#include <gtest/gtest.h>

#include "Gb18030.h"
#include "SettingsFile.h"
#include "TempFolder.h"
#include "UpdateServerSetting.h"

namespace {

// What the updater can ask, and the reason a user reads for what it cannot.
TEST(UpdateServerSettingTest, TakesHostsAndAddressesAndSaysWhyNotOthers) {
    // Each case pairs a typed address with the exact reason expected, so a changed wording fails
    // here as surely as a changed rule.
    const struct {
        const char* value;
        const char* refusal;  // nullptr: taken
    } cases[] = {
        {"update.example.lan", nullptr},
        {"update.example.lan:8080", nullptr},
        {"127.0.0.1:8080", nullptr},
        {"  update.example.lan  ", nullptr},  // blanks around it do not count
        {"http://update.example.lan", nullptr},
        {"https://update.example.lan:8443/", nullptr},  // a trailing "/" may stand
        {"HTTPS://Update.Example.Lan", nullptr},
        {"[::1]", nullptr},
        {"[::1]:8080", nullptr},
        {"升级.示例.lan", nullptr},  // a name in Chinese: the resolver turns it into ASCII
        {"", "地址为空"},
        {"   ", "地址为空"},
        {"ftp://update.example.lan", "只能以 http:// 或 https:// 开头"},
        {"update.example.lan/updates", "只能写主机名和端口，不能带路径"},
        {"https://update.example.lan/update/QV_Lodvik/", "只能写主机名和端口，不能带路径"},
        {"update.example.lan\\sub", "只能写主机名和端口，不能带路径"},
        {"update.example.lan:0", "端口必须是 1 到 65535 之间的数字"},
        {"update.example.lan:65536", "端口必须是 1 到 65535 之间的数字"},
        {"update.example.lan:", "端口必须是 1 到 65535 之间的数字"},
        {"update.example.lan:80a", "端口必须是 1 到 65535 之间的数字"},
        {"http://", "缺少主机名"},
        {":8080", "缺少主机名"},
        {"[]:8080", "缺少主机名"},
        {"[::1", "IPv6 地址缺少“]”"},
        {"[::1]8080", "IPv6 地址的“]”之后只能是“:端口”"},
        {"update example.lan", "主机名中不能有空格"},
        {"user@update.example.lan", "主机名中不能有“@”"},
        {"update.example.lan?x", "主机名中不能有“?”"},
        {"update.example.lan\tx", "含有控制字符"},
        {"update.example.lan\r\nHost: other", "含有控制字符"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const std::optional<QString> refusal = UpdateHostRefusal(QString::fromUtf8(c.value));
        if (!c.refusal) {
            // gtest evaluates the streamed text only when the check fails, that is only when a
            // reason is present, so the dereference never meets an empty optional.
            EXPECT_EQ(refusal, std::nullopt) << refusal->toStdString();
            continue;
        }
        // ASSERT ends the whole test on an unexpected acceptance, which keeps the dereference on
        // the next line from reading an empty optional.
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(*refusal, QString::fromUtf8(c.refusal));
    }
    EXPECT_EQ(
        UpdateHostRefusalText(" ftp://x ", QString::fromUtf8("只能以 http:// 或 https:// 开头")),
        QString::fromUtf8("升级服务器地址“ftp://x”无法使用：只能以 http:// 或 https:// 开头"));
}

// The setting wins whenever it holds anything, a refused value included: the
// run then says why rather than quietly asking the built-in server.
TEST(UpdateServerSettingTest, TheSettingWinsOverTheBuiltInOneUnlessEmpty) {
    const QString builtIn = QStringLiteral("update.dormivo.lan");
    const struct {
        const char* name;
        // A default-constructed QByteArray is null, which means no file is written; an empty but
        // non-null array would still create an empty file.
        QByteArray file;  // null: no MySet.ini
        const char* asked;
    } cases[] = {
        {"no file", {}, "update.dormivo.lan"},
        {"no key", "[UPDATE]\r\nDate=2024-06-19\r\n", "update.dormivo.lan"},
        {"empty key", "[UPDATE]\r\nUpdateHost=\r\n", "update.dormivo.lan"},
        {"blank key", "[UPDATE]\r\nUpdateHost=   \r\n", "update.dormivo.lan"},
        {"set", "[UPDATE]\r\nUpdateHost=https://update.example.lan:8443\r\n",
         "https://update.example.lan:8443"},
        {"set in another case of letters", "[update]\r\nupdatehost= 10.0.0.5:8080 \r\n",
         "10.0.0.5:8080"},
        {"refused, yet named", "[UPDATE]\r\nUpdateHost=ftp://x\r\n", "ftp://x"},
        {"a name in Chinese, in GB18030",
         toGb18030(QString::fromUtf8("[UPDATE]\r\nUpdateHost=升级.示例.lan\r\n")), "升级.示例.lan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case keeps one case's MySet.ini from being read by the next.
        TempFolder folder;
        if (!c.file.isNull()) folder.write("MySet.ini", c.file);
        const SettingsFile settings(SettingsFile::pathInFolder(folder.folder()));
        // The "set in another case of letters" case shows that the section and key match
        // regardless of case and that the value is trimmed. The GB18030 case shows that the file's
        // bytes are decoded as GB18030.
        EXPECT_EQ(UpdateHostToAsk(settings, builtIn), QString::fromUtf8(c.asked));
    }
}

}  // namespace
