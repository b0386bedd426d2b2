// Installing a complete copy: renamed in place on one file system, copied and
// renamed beside the target across file systems, keeping the copy's time and
// the installed file's permissions either way.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "InstallFile.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

// One run of the parameterised test; its name becomes the test's suffix through the lambda given
// to INSTANTIATE_TEST_SUITE_P.
struct InstallCase {
    const char* name;
    bool otherFileSystem;  // the copy on /dev/shm, the program folder on disk
};

class InstallFileTest : public ::testing::TestWithParam<InstallCase> {};

TEST_P(InstallFileTest, NewBytesTimeAndOldPermissions) {
    TempFolder program;
    // The /dev/shm folder is made for both cases but is only checked and used across file systems,
    // so a machine without /dev/shm still runs the one-file-system case.
    QTemporaryDir shm(QStringLiteral("/dev/shm/novaroll-install-XXXXXX"));
    if (GetParam().otherFileSystem && !shm.isValid()) GTEST_SKIP() << "no /dev/shm here";
    const QString copy =
        GetParam().otherFileSystem ? shm.filePath("Main.exe") : program.file("update/Main.exe");
    const QString installed = program.file("Main.exe");
    const QByteArray update = patternBytes(200000, 4);
    writeFileBytes(copy, update);
    writeFileBytes(installed, "old");
    ::chmod(QFile::encodeName(installed).constData(), 0755);
    // Two hours back, so the time check after installing cannot pass merely because the installed
    // file was stamped with the current time.
    const QDateTime downloadedAt = QDateTime::currentDateTime().addSecs(-7200);
    {
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(downloadedAt, QFileDevice::FileModificationTime));
    }
    // The copy's inode is taken before installing and compared with the installed file's
    // afterwards, which tells a rename from a fresh copy.
    struct stat before {};
    ::stat(QFile::encodeName(copy).constData(), &before);

    ASSERT_TRUE(InstallDownloadedCopy(copy, installed).ok());

    EXPECT_EQ(readFileBytes(installed), update);
    EXPECT_FALSE(QFileInfo::exists(copy));
    // Compared in whole seconds, so any sub-second precision that setFileTime or the file system
    // drops does not matter.
    EXPECT_EQ(QFileInfo(installed).lastModified().toSecsSinceEpoch(),
              downloadedAt.toSecsSinceEpoch());
    struct stat after {};
    ::stat(QFile::encodeName(installed).constData(), &after);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits of st_mode.
    EXPECT_EQ(after.st_mode & 07777, 0755u);
    // On one file system the copy itself is the installed file now.
    EXPECT_EQ(after.st_ino == before.st_ino, !GetParam().otherFileSystem);
}

// Each instance is named after its case, e.g.
// Cases/InstallFileTest.NewBytesTimeAndOldPermissions/AcrossFileSystems.
INSTANTIATE_TEST_SUITE_P(Cases, InstallFileTest,
                         ::testing::Values(InstallCase{"OneFileSystem", false},
                                           InstallCase{"AcrossFileSystems", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The manifest's mode gives a new file its bits; without one a new file is
// 0644 and a replaced one keeps its own.
TEST(InstallFileModeTest, ModeComesFromTheManifestOrTheReplacedFile) {
    // An unset existing means no installed file before the call; expected is the mode the
    // installed file must end with.
    struct Case {
        const char* what;
        std::optional<unsigned> existing;  // nothing: a new file
        std::optional<unsigned> listed;
        unsigned expected;
    } cases[] = {
        {"new, no mode", std::nullopt, std::nullopt, 0644},
        {"new, 755", std::nullopt, 0755, 0755},
        {"new, 644", std::nullopt, 0644, 0644},
        {"replaced, no mode", 0700, std::nullopt, 0700},
        {"replaced, 644", 0755, 0644, 0644},
        {"replaced, 755", 0600, 0755, 0755},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh folder per case, so a case without an existing file really starts with none.
        TempFolder program;
        const QString copy = program.file("update/tool");
        const QString installed = program.file("tool");
        writeFileBytes(copy, "new");
        ::chmod(QFile::encodeName(copy).constData(), 0600);
        if (c.existing) {
            writeFileBytes(installed, "old");
            ::chmod(QFile::encodeName(installed).constData(), *c.existing);
        }
        ASSERT_TRUE(InstallDownloadedCopy(copy, installed, c.listed).ok());
        struct stat after {};
        ::stat(QFile::encodeName(installed).constData(), &after);
        EXPECT_EQ(after.st_mode & 07777, c.expected);
        EXPECT_EQ(readFileBytes(installed), QByteArray("new"));
    }
}

TEST(InstallFileFailureTest, ReadOnlyInstalledFileStaysAndTheCopyWaits) {
    TempFolder program;
    const QString copy = program.file("update/Main.exe");
    const QString installed = program.file("Main.exe");
    writeFileBytes(copy, "new");
    writeFileBytes(installed, "old");
    ::chmod(QFile::encodeName(installed).constData(), 0444);

    const Outcome installing = InstallDownloadedCopy(copy, installed);
    EXPECT_FALSE(installing.ok());
    // The reason text must match exactly, not merely be non-empty.
    EXPECT_EQ(installing.reason(), QStringLiteral(u"文件或文件夹是只读的"));

    // After the failure both files hold their bytes: the old one stays installed and the copy
    // stays where it was for a later run.
    EXPECT_EQ(readFileBytes(installed), QByteArray("old"));
    EXPECT_EQ(readFileBytes(copy), QByteArray("new"));
}

}  // namespace
