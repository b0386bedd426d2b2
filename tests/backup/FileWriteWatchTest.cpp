#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QFile>
#include <functional>
#include <vector>

#include "FileWriteWatch.h"
#include "TempFolder.h"

namespace {

// Opens path of folder as flags ask and hands the descriptor to act.
void WithOpen(const TempFolder& folder, const char* path, int flags,
              const std::function<void(int)>& act) {
    const int fd = ::open(QFile::encodeName(folder.file(path)).constData(), flags | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    act(fd);
    ::close(fd);
}

}  // namespace

// What the kernel reports as a write to the data file, and what it does not:
// a write that keeps the size is one, whatever the file's times show; a
// read, or a write to a file beside it, is not.
TEST(FileWriteWatchTest, WritesAreNoticedAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> act;
        bool written;
    };
    const std::vector<Case> cases = {
        {"128 bytes in place, the size kept",
         [](const TempFolder& f) {
             WithOpen(f, "QV_Lodvik.dat", O_RDWR,
                      [](int fd) { ASSERT_EQ(::pwrite(fd, "r", 1, 4096), 1); });
         },
         true},
        {"cut short",
         [](const TempFolder& f) {
             WithOpen(f, "QV_Lodvik.dat", O_RDWR,
                      [](int fd) { ASSERT_EQ(::ftruncate(fd, 10), 0); });
         },
         true},
        {"written through a second link to it",
         [](const TempFolder& f) {
             ASSERT_EQ(::link(QFile::encodeName(f.file("QV_Lodvik.dat")).constData(),
                              QFile::encodeName(f.file("link.dat")).constData()),
                       0);
             WithOpen(f, "link.dat", O_WRONLY | O_APPEND,
                      [](int fd) { ASSERT_EQ(::write(fd, "r", 1), 1); });
         },
         true},
        {"read whole",
         [](const TempFolder& f) {
             WithOpen(f, "QV_Lodvik.dat", O_RDONLY, [](int fd) {
                 char bytes[8192];
                 ASSERT_EQ(::read(fd, bytes, sizeof bytes), 8192);
             });
         },
         false},
        {"a file beside it written", [](const TempFolder& f) { f.write("other.dat", "x"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        folder.write("QV_Lodvik.dat", QByteArray(8192, 'd'));
        FileWriteWatch watch(folder.file("QV_Lodvik.dat").toStdString());
        ASSERT_TRUE(watch.watching());
        EXPECT_FALSE(watch.written());
        c.act(folder);
        EXPECT_EQ(watch.written(), c.written);
    }
}

// A file that is not there cannot be watched, and reports nothing.
TEST(FileWriteWatchTest, AMissingFileIsNotWatched) {
    TempFolder folder;
    FileWriteWatch watch(folder.file("QV_Lodvik.dat").toStdString());
    EXPECT_FALSE(watch.watching());
    EXPECT_FALSE(watch.written());
}
