#include <gtest/gtest.h>

#include <QDir>

#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SecondCopySides.h"
#include "SecondCopyStore.h"
#include "SmallDisk.h"
#include "TempFolder.h"

// What only a folder target does: its last level made, a deeper missing
// tree said, a full disk said and cleaned up.

TEST(FolderCopyTest, MakesTheLastFolderLevelButNotATree) {
    TempFolder local;
    local.write("source.bak", "bytes");
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(FolderTarget(local.file("new")), {}, local.file("source.bak"), "e.bak", {});
    ASSERT_TRUE(placed.ok()) << placed.reason().toStdString();
    EXPECT_EQ(local.read("new/e.bak"), "bytes");

    const QString deep = local.file("not/mounted");
    const Result<SecondCopyPlaced> refused =
        PutSecondCopy(FolderTarget(deep), {}, local.file("source.bak"), "e.bak", {});
    EXPECT_EQ(refused.reason(),
              "第二份备份文件夹 " + deep + " 不存在（它的上一级文件夹也不存在，共享是否已挂载？）");
    EXPECT_FALSE(QFileInfo::exists(local.file("not")));
    EXPECT_EQ(ListSecondCopies(FolderTarget(deep), {}).reason(),
              "第二份备份文件夹 " + deep + " 不存在");
}

// A disk that fills in the middle: the reason names the target and says the
// disk is full, and neither the copy nor its temporary stays to fill it.
TEST(FolderCopyTest, FullDiskSaysSoAndLeavesNothing) {
    TempFolder local;
    const SmallDisk disk(local.file("small"), 1 << 20);
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    local.write("source.bak", patternBytes(3 << 20));
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(FolderTarget(disk.folder()), {}, local.file("source.bak"), "f.bak", {});
    EXPECT_EQ(placed.reason(), "第二份备份位置 " + disk.folder() + " 磁盘已满");
    EXPECT_TRUE(NamesIn(disk.folder()).isEmpty()) << NamesIn(disk.folder()).join(' ').toStdString();
}
