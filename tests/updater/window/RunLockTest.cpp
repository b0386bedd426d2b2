// The updater's run lock and what a start does without it, in this process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "Gb18030.h"
#include "NovarollWindow.h"
#include "RunLock.h"
#include "ScriptedDialogs.h"
#include "StartWithoutUpdate.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"

namespace {

// Free, held by another run, and not to be had at all: "update" a file where
// the folder should be, which stops root as well as anybody.
TEST(RunLockTest, TellsAnotherRunFromALockThatCannotBeTaken) {
    TempFolder program;
    {
        const RunLock lock(program.file("update"));
        EXPECT_EQ(lock.standing(), RunLock::Standing::Held);
        EXPECT_TRUE(QFileInfo(program.file("update")).isDir());

        const RunLock second(program.file("update"));
        EXPECT_EQ(second.standing(), RunLock::Standing::AnotherRun);
    }
    const RunLock again(program.file("update"));
    EXPECT_EQ(again.standing(), RunLock::Standing::Held);

    TempFolder blocked;
    blocked.write("update", "a file, not a folder");
    const RunLock lock(blocked.file("update"));
    EXPECT_EQ(lock.standing(), RunLock::Standing::Unavailable);
    EXPECT_EQ(lock.unavailableText(),
              QString::fromUtf8("无法建立升级锁文件，本次没有检查更新，直接启动管理软件。（%1：Not "
                                "a directory）")
                  .arg(blocked.file("update/.novaroll.lock")));
}

// The reason in the log and in a box with the updater's caption, shown after
// the main program started, so the user's work never waits for an OK.
TEST(RunLockTest, AStartWithoutTheLockLogsTheReasonStartsTheMainProgramAndShowsABox) {
    TempFolder program;
    WriteMainProgramStandIn(program.folder());
    ScriptedDialogs dialogs;
    const QString reason = QString::fromUtf8("磁盘已满，本次没有检查更新，直接启动管理软件。");

    EXPECT_EQ(StartWithoutUpdate(program.folder(), reason, dialogs), 1);

    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(dialogs.messages[0], (ShownMessage{QMessageBox::Warning, kNovarollTitle, reason}));
    EXPECT_TRUE(WaitForFile(MainProgramMarker(program.folder()), 20000));
    const QString log = fromGb18030(program.read("log/update.log"));
    EXPECT_TRUE(log.endsWith(QString::fromUtf8(" 升级：未进行：") + reason + "\r\n"))
        << log.toStdString();
}

}  // namespace
