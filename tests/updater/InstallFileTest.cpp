// Installing a complete copy: renamed in place on one file system, copied and
// renamed beside the target across file systems, keeping the copy's time and
// the installed file's permissions either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "InstallFile.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

struct InstallCase {
    const char* name;
    bool otherFileSystem;  // the copy on /dev/shm, the program folder on disk
};

class InstallFileTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallFileTest, NewBytesTimeAndOldPermissions) {
    TempFolder program;
    QTemporaryDir shm(QStringLiteral("/dev/shm/novaroll-install-XXXXXX"));
    if (GetParam().otherFileSystem && !shm.isValid()) GTEST_SKIP() << "no /dev/shm here";
    const QString copy =
        GetParam().otherFileSystem ? shm.filePath("Main.exe") : program.file("update/Main.exe");
    const QString installed = program.file("Main.exe");
    const QByteArray update = patternBytes(200000, 4);
    writeFileBytes(copy, update);
    writeFileBytes(installed, "old");
    ::chmod(QFile::encodeName(installed).constData(), 0755);
    const QDateTime downloadedAt = QDateTime::currentDateTime().addSecs(-7200);
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(downloadedAt, QFileDevice::FileModificationTime));
    }
    struct stat before {};
    ::stat(QFile::encodeName(copy).constData(), &before);

    ASSERT_TRUE(InstallDownloadedCopy(copy, installed));

    EXPECT_EQ(readFileBytes(installed), update);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(QFileInfo(installed).lastModified().toSecsSinceEpoch(),
              downloadedAt.toSecsSinceEpoch());
    struct stat after {};
    ::stat(QFile::encodeName(installed).constData(), &after);
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    // On one file system the copy itself is the installed file now.
    EXPECT_EQ(after.st_ino == before.st_ino, !GetParam().otherFileSystem);
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallFileTest,
                         ::testing::Values(InstallCase{"OneFileSystem", false},
                                           InstallCase{"AcrossFileSystems", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(InstallFileFailureTest, ReadOnlyInstalledFileStaysAndTheCopyWaits) {
    TempFolder program;
    const QString copy = program.file("update/Main.exe");
    const QString installed = program.file("Main.exe");
    writeFileBytes(copy, "new");
    writeFileBytes(installed, "old");
    ::chmod(QFile::encodeName(installed).constData(), 0444);

    EXPECT_FALSE(InstallDownloadedCopy(copy, installed));

    EXPECT_EQ(readFileBytes(installed), QByteArray("old"));
    EXPECT_EQ(readFileBytes(copy), QByteArray("new"));
}

}  // namespace
