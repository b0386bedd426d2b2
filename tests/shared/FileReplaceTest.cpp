/*
 * Checks the two calls that replace a file's content, copyFileReplacing and replaceFileWith, on
 * real files in a temporary folder. A CopyProgress or ReplaceModes value is filled in before the
 * call and passed along with the paths. The tests check several guarantees: progress reports rise
 * to the source size; the modification time is kept when asked; a failed call leaves the target
 * and the folder as they were; no new file name appears while the copy runs. A replaced file keeps
 * its mode and its owner, and a new file gets the mode that was asked for.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <algorithm>
#include <array>

#include "FileReplace.h"
#include "TempFolder.h"

TEST(FileReplaceTest, CopyReportsProgressAndKeepsTimeOnRequest) {
    TempFolder dir;
    // The size is 20 << 20 bytes, that is 20 MiB, so the copy is expected to report progress more
    // than once.
    QByteArray content(20 << 20, '\0');
    // i * 7, cut to a char, steps through every byte value because 7 is odd, so a chunk written at
    // the wrong offset changes the content.
    for (int i = 0; i < content.size(); ++i) content[i] = char(i * 7);
    dir.write("source.bin", content);
    ::utimensat(AT_FDCWD, dir.file("source.bin").toLocal8Bit().constData(),
                std::array<timespec, 2>{timespec{1000, 0}, timespec{1718781000, 0}}.data(), 0);
    // An existing target with other content makes the call a replacement rather than the creation
    // of a new file.
    dir.write("target.bin", "old");

    std::vector<std::uint64_t> seen;
    CopyProgress progress;
    // Every report must give the whole source size as its total, even the early ones.
    progress.onProgress = [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, std::uint64_t(content.size()));
        seen.push_back(done);
    };
    progress.keepModificationTime = true;
    copyFileReplacing(dir.file("source.bin").toStdString(), dir.file("target.bin").toStdString(),
                      progress);

    EXPECT_EQ(dir.read("target.bin"), content);
    // At least two reports, in rising order, ending at the full size: progress arrives in steps,
    // not only once at the end.
    ASSERT_GE(seen.size(), 2u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_EQ(seen.back(), std::uint64_t(content.size()));
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("target.bin").toLocal8Bit().constData(), &info), 0);
    // The second timespec given to utimensat is the modification time, so the target must carry
    // the source's value rather than the time of the copy.
    EXPECT_EQ(info.st_mtim.tv_sec, 1718781000);
}

TEST(FileReplaceTest, FailuresLeaveTheTargetAsItWas) {
    TempFolder dir;
    dir.write("target.bin", "precious");
    dir.write("source.bin", "new");
    const auto target = dir.file("target.bin").toStdString();
    // The source is missing, so nothing can be copied.
    EXPECT_THROW(copyFileReplacing(dir.file("missing.bin").toStdString(), target),
                 std::system_error);
    // The target's folder does not exist.
    EXPECT_THROW(copyFileReplacing(dir.file("source.bin").toStdString(),
                                   dir.file("no/such/x").toStdString()),
                 std::system_error);
    ::chmod(target.c_str(), 0444);
    // The target was made read-only just above, and the call is expected to refuse it.
    EXPECT_THROW(copyFileReplacing(dir.file("source.bin").toStdString(), target),
                 std::system_error);
    EXPECT_EQ(dir.read("target.bin"), QByteArray("precious"));
    // QDir::Hidden also counts dot-files, so a temporary file left by any of the three failures
    // would make the count 3.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// The new content has no name while it is written, so a kill then leaves
// nothing; the replaced file keeps its permissions.
TEST(FileReplaceTest, NewContentIsUnnamedUntilWholeAndKeepsTheMode) {
    TempFolder dir;
    dir.write("source.bin", QByteArray(24 << 20, 'n'));
    dir.write("target.bin", "old");
    ::chmod(dir.file("target.bin").toLocal8Bit().constData(), 0750);
    QStringList seenWhileCopying;
    CopyProgress progress;
    progress.onProgress = [&](std::uint64_t, std::uint64_t) {
        // The listing is overwritten on each report, so the last report, taken while the copy is
        // still running, decides what is compared below.
        seenWhileCopying = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    };
    copyFileReplacing(dir.file("source.bin").toStdString(), dir.file("target.bin").toStdString(),
                      progress);
    // Only the two named files exist mid-copy, so the new content has no directory entry of its
    // own until it is complete.
    EXPECT_EQ(seenWhileCopying, (QStringList{"source.bin", "target.bin"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"source.bin", "target.bin"}));
    EXPECT_EQ(dir.read("target.bin").size(), 24 << 20);
    struct stat info {};
    ASSERT_EQ(::stat(dir.file("target.bin").toLocal8Bit().constData(), &info), 0);
    // Masking with 07777 drops the file-type bits and keeps the permission, setuid, setgid and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0750u);
}

// A file replaced whole (a restored data file, an installed update) stays its
// owner's when root replaces it; a new file gets the mode asked for, and a
// narrower mask only takes rights away.
TEST(FileReplaceTest, AReplacedFileKeepsItsOwnerAndANewOneGetsTheModeAskedFor) {
    TempFolder dir;
    dir.write("source.bin", "new");
    const std::string target = dir.file("target.bin").toStdString();

    ReplaceModes privateNew;
    privateNew.newFileMode = 0600;
    // The target does not exist yet, so newFileMode applies and the file is created 0600.
    replaceFileWith(target, "first", privateNew);
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    ::chmod(target.c_str(), 0664);
    ReplaceModes ownerOnly;
    // Only the bits in this mask are kept from the old file: 0664 & 07700 = 0600, so the group and
    // other rights are dropped.
    ownerOnly.keptModeBits = 07700;
    replaceFileWith(target, "second", ownerOnly);
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(dir.read("target.bin"), QByteArray("second"));

    // Handing a file to another user needs root, so the owner checks below run only as root.
    if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    ASSERT_EQ(::chown(target.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    // Root replaces a file owned by nobody; the owner, the group and the 0640 mode must all
    // survive the replacement.
    copyFileReplacing(dir.file("source.bin").toStdString(), target);
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, nobody->pw_uid);
    EXPECT_EQ(info.st_gid, nobody->pw_gid);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.read("target.bin"), QByteArray("new"));
}
