#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <vector>

#include "AccessCopy.h"
#include "AccessFileHolder.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

// A small XFS file system in a file, mounted for one test: the kind of file
// system that gives a point-in-time copy. Empty reason() when mounted.
class LoopMountedXfs {
  public:
    LoopMountedXfs() {
        if (::geteuid() != 0) {
            FReason = "mounting needs root";
            return;
        }
        const QString image = FFolder.file("xfs.img");
        FMountPoint = FFolder.file("mounted");
        QDir().mkpath(FMountPoint);
        QFile file(image);
        // The smallest size mkfs.xfs accepts.
        if (!file.open(QIODevice::WriteOnly) || !file.resize(320 << 20)) {
            FReason = "cannot make the image";
            return;
        }
        file.close();
        if (!Run("mkfs.xfs", {"-q", image})) {
            FReason = "mkfs.xfs failed or is missing (Debian xfsprogs): " + FOutput;
            return;
        }
        if (!Run("mount", {"-o", "loop", image, FMountPoint})) {
            FReason = "the kernel refused the loop mount: " + FOutput;
            return;
        }
        FMounted = true;
    }
    ~LoopMountedXfs() {
        if (FMounted) Run("umount", {FMountPoint});
    }

    std::string reason() const { return FReason.toStdString(); }
    QString file(const QString& relative) const { return FMountPoint + '/' + relative; }

  private:
    bool Run(const QString& program, const QStringList& arguments) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        const bool ran = process.waitForFinished(120000);
        FOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
        return ran && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    TempFolder FFolder;
    QString FMountPoint;
    QString FReason;
    QString FOutput;
    bool FMounted = false;
};

// Whether every extent of the file is shared with another file, as the
// extents of a clone are with its source's.
bool AllExtentsShared(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    constexpr unsigned kMaxExtents = 256;
    std::vector<char> buffer(sizeof(fiemap) + kMaxExtents * sizeof(fiemap_extent));
    auto* map = reinterpret_cast<fiemap*>(buffer.data());
    map->fm_start = 0;
    map->fm_length = FIEMAP_MAX_OFFSET;
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kMaxExtents;
    const bool mapped = ::ioctl(fd, FS_IOC_FIEMAP, map) == 0;
    ::close(fd);
    if (!mapped || map->fm_mapped_extents == 0) return false;
    for (unsigned i = 0; i < map->fm_mapped_extents; ++i)
        if (!(map->fm_extents[i].fe_flags & FIEMAP_EXTENT_SHARED)) return false;
    return true;
}

}  // namespace

// Where the file system can clone, a backup of a data file that a program is
// writing is a clone taken at one instant, and the closing text says so and
// that the file was in use.
TEST(AccessCloneTest, BackupOnAFileSystemWithClonesIsAClone) {
    const LoopMountedXfs xfs;
    if (!xfs.reason().empty()) GTEST_SKIP() << "no XFS file system to clone on: " << xfs.reason();
    QDir().mkpath(xfs.file("database"));
    QDir().mkpath(xfs.file("backups"));
    const QString dataFile = xfs.file("database/QV_Lodvik.dat");
    const QByteArray data = patternBytes(16 << 20, 61);
    writeFileBytes(dataFile, data);
    const QString backup = xfs.file("backups/QV_Lodvik(261213021500).dat");
    FileHolder program(dataFile, FileHolder::ReadWrite);
    ASSERT_TRUE(program.holding());

    std::vector<int> steps;
    const AccessBackupOutcome outcome =
        BackupAccessFile(dataFile, backup, [&](int percent) { steps.push_back(percent); });
    ASSERT_TRUE(outcome.proven) << outcome.reason.toStdString();
    EXPECT_TRUE(outcome.cloned);
    EXPECT_EQ(steps, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(AccessBackupDetail(outcome),
              QStringLiteral("（已校验）（用文件系统的克隆在同一时刻复制）"
                             "（备份时数据库文件正被 bash（进程 %1）写入，备份可能不一致）")
                  .arg(program.pid()));
    EXPECT_TRUE(readFileBytes(backup) == data);
    EXPECT_TRUE(AllExtentsShared(backup));
    EXPECT_EQ(QDir(xfs.file("backups")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"QV_Lodvik(261213021500).dat"});
}
