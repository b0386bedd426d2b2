#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include "AccessCopy.h"
#include "BackupNames.h"
#include "FolderLook.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

struct Owner {
    uid_t user;
    gid_t group;
    bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const QString& path) {
    struct stat info {};
    ::stat(QFile::encodeName(path).constData(), &info);
    return {info.st_uid, info.st_gid};
}

// The process's umask for one scope.
class UmaskFor {
  public:
    explicit UmaskFor(mode_t mask) : FOld(::umask(mask)) {}
    ~UmaskFor() { ::umask(FOld); }

  private:
    mode_t FOld;
};

}  // namespace

// A backup of the residents' records is as private as the records: the
// source's permission bits, never wider, and narrower where the umask says so.
TEST(AccessModesTest, BackupsGetTheDataFilesBitsNeverWider) {
    struct Case {
        mode_t dataFile;
        mode_t umask;
        mode_t backup;
    };
    const std::vector<Case> cases = {
        {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644},
        {0666, 022, 0644}, {0644, 027, 0640}, {0660, 077, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("data %1, umask %2")
                         .arg(c.dataFile, 4, 8, QChar('0'))
                         .arg(c.umask, 3, 8, QChar('0'))
                         .toStdString());
        const UmaskFor mask(c.umask);
        TempFolder program;
        TempFolder backups;
        program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 51));
        const QString dataFile = program.file("database/QV_Lodvik.dat");
        ASSERT_EQ(::chmod(QFile::encodeName(dataFile).constData(), c.dataFile), 0);
        const QString backup =
            AccessBackupFileName(backups.path(), QDateTime(QDate(2026, 12, 13), QTime(2, 15)));

        const AccessBackupOutcome outcome = BackupAccessFile(dataFile, backup, {});
        ASSERT_TRUE(outcome.proven) << outcome.reason.toStdString();
        EXPECT_EQ(ModeOf(backup), c.backup);
    }
}

// A restore leaves the data file as the program knows it: the mode and owner
// of the file it replaced, not those of the backup; the replaced file keeps
// its own under the safety name.
TEST(AccessModesTest, RestoredDataFileKeepsTheModeAndOwnerOfTheFileItReplaces) {
    struct Case {
        mode_t dataFile;
        mode_t backup;
    };
    const std::vector<Case> cases = {{0600, 0644}, {0640, 0600}, {0664, 0600}};
    const bool root = ::geteuid() == 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dataFile);
        TempFolder program;
        program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 52));
        program.write("saved.dat", patternBytes(1 << 20, 53));
        const QString dataFile = program.file("database/QV_Lodvik.dat");
        ASSERT_EQ(::chmod(QFile::encodeName(dataFile).constData(), c.dataFile), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(program.file("saved.dat")).constData(), c.backup), 0);
        // As root, the data file belongs to someone else, as it does when the
        // management program runs under an account of its own.
        if (root) {
            ASSERT_EQ(::chown(QFile::encodeName(dataFile).constData(), 65534, 65534), 0);
        }
        const Owner owner = OwnerOf(dataFile);
        const QString safety =
            AccessSafetyCopyName(dataFile, QDateTime(QDate(2026, 12, 13), QTime(2, 15)));

        EXPECT_EQ(RestoreAccessFile(program.file("saved.dat"), dataFile, safety, {}), safety);
        EXPECT_TRUE(program.read("database/QV_Lodvik.dat") == program.read("saved.dat"));
        EXPECT_EQ(ModeOf(dataFile), c.dataFile);
        EXPECT_EQ(OwnerOf(dataFile), owner);
        EXPECT_EQ(ModeOf(safety), c.dataFile);
        EXPECT_EQ(OwnerOf(safety), owner);
    }
}
