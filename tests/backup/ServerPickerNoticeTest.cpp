#include <gtest/gtest.h>

#include "QtPrinters.h"
#include "ServerPickerNotice.h"

namespace {
const QString kDrives = QStringLiteral(
    "The EXECUTE permission was denied on the object "
    "'xp_fixeddrives', database 'mssqlsystemresource'.");
const QString kHistory = QStringLiteral(
    "The SELECT permission was denied on the object "
    "'backupset', database 'msdb'.");
}  // namespace

// The person reads first, in Chinese, what could not be listed and that the
// path can be typed; the server's own words follow, each once. A server that
// said nothing is silent, not refusing.
TEST(ServerPickerNoticeTest, SaysWhatWasNotListedFirstThenTheServersWords) {
    const struct {
        const char* name;
        QList<PickerTrouble> troubles;
        QString notice;
    } cases[] = {
        {"nothing went wrong", {{"驱动器", {}}}, QString()},
        {"one refusal",
         {{"备份记录", {kHistory, 0}}},
         "服务器不允许列出备份记录，请直接输入服务器上的路径。\n服务器拒绝列出：" + kHistory},
        {"refusals, a repeated one named once",
         {{"驱动器", {kDrives, 0}}, {"备份记录", {kHistory, 0}}, {"驱动器", {kDrives, 0}}},
         "服务器不允许列出驱动器和备份记录，请直接输入服务器上的路径。\n服务器拒绝列出：" +
             kDrives + "\n服务器拒绝列出：" + kHistory},
        {"three things refused alike (a failed login)",
         {{"默认备份文件夹", {"Login failed", 0}},
          {"驱动器", {"Login failed", 0}},
          {"备份记录", {"Login failed", 0}}},
         "服务器不允许列出默认备份文件夹、驱动器和备份记录，请直接输入服务器上的路径。\n"
         "服务器拒绝列出：Login failed"},
        {"a silence",
         {{"备份记录", {{}, 60}}},
         "服务器 60 秒没有应答，未能列出备份记录，请直接输入服务器上的路径。"},
        {"a refusal and a silence",
         {{"驱动器", {kDrives, 0}}, {"备份记录", {{}, 5}}},
         "服务器不允许列出驱动器；服务器 5 秒没有应答，未能列出备份记录，请直接输入服务器上的路径。"
         "\n服务器拒绝列出：" +
             kDrives},
    };
    for (const auto& c : cases) EXPECT_EQ(ServerPickerNotice(c.troubles), c.notice) << c.name;
}
