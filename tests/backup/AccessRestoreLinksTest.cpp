#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>

#include "AccessCopy.h"
#include "AccessRestoreTarget.h"
#include "FolderLook.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

QByteArray LinkText(const QString& path) {
    char text[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
    return length < 0 ? QByteArray() : QByteArray(text, length);
}

bool IsLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

QStringList NamesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

}  // namespace

// database/QV_Lodvik.dat is often a link into the management system's own
// folder. A restore writes the file the link points to, where it is, and the
// link keeps pointing at the restored data; the safety copy holds the old
// bytes under a name of its own, never a second link to the live file.
TEST(AccessRestoreLinksTest, ARestoreWritesWhereTheLinkPointsAndKeepsTheLink) {
    enum Where { SameFolder, OtherFolder, ChainOfTwo, Dangling, OtherDisk };
    const struct {
        const char* name;
        Where where;
    } cases[] = {
        {"link in the same folder", SameFolder},
        {"link to another folder", OtherFolder},
        {"link to a link", ChainOfTwo},
        {"dangling link", Dangling},
        // A file system of its own: no hard link can reach it from the
        // program folder, so the old bytes are copied.
        {"link to another disk", OtherDisk},
    };
    const QByteArray oldBytes = patternBytes(300 << 10, 1);
    const QByteArray newBytes = patternBytes(200 << 10, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        program.write("saved.dat", newBytes);
        QDir().mkpath(program.file("database"));
        QDir().mkpath(program.file("system"));
        std::optional<QTemporaryDir> otherDisk;
        QString live = program.file("system/QV_Lodvik.dat");
        QByteArray linkText = "../system/QV_Lodvik.dat";
        if (c.where == SameFolder) {
            live = program.file("database/QV_Real.dat");
            linkText = "QV_Real.dat";
        }
        if (c.where == OtherDisk) {
            if (!QFileInfo(QStringLiteral("/dev/shm")).isWritable())
                GTEST_SKIP() << "no tmpfs at /dev/shm";
            otherDisk.emplace(QStringLiteral("/dev/shm/restore-link-XXXXXX"));
            live = otherDisk->filePath(QStringLiteral("QV_Lodvik.dat"));
            linkText = QFile::encodeName(live);
        }
        if (c.where != Dangling) {
            writeFileBytes(live, oldBytes);
            ::chmod(QFile::encodeName(live).constData(), 0640);
        }
        const QString dataFile = program.file("database/QV_Lodvik.dat");
        if (c.where == ChainOfTwo) {
            ASSERT_EQ(::symlink("../system/QV_Lodvik.dat",
                                QFile::encodeName(program.file("database/hop.dat")).constData()),
                      0);
            linkText = "hop.dat";
        }
        ASSERT_EQ(::symlink(linkText.constData(), QFile::encodeName(dataFile).constData()), 0);
        const QString safety = program.file("database/QV_Lodvik(还原前261213080000).dat");

        const QString kept = RestoreAccessFile(program.file("saved.dat"), dataFile, safety, {});

        EXPECT_TRUE(readFileBytes(live) == newBytes);
        EXPECT_TRUE(IsLink(dataFile));
        EXPECT_EQ(LinkText(dataFile), linkText);
        EXPECT_TRUE(readFileBytes(dataFile) == newBytes);
        if (c.where == Dangling) {
            EXPECT_EQ(kept, QString());
            EXPECT_FALSE(QFileInfo::exists(safety));
            continue;
        }
        EXPECT_EQ(kept, safety);
        EXPECT_FALSE(IsLink(safety));
        EXPECT_TRUE(readFileBytes(safety) == oldBytes);
        // The restored file is still the one the management system knows.
        EXPECT_EQ(ModeOf(live), mode_t(0640));
        EXPECT_EQ(ModeOf(safety), mode_t(0640));
        // Nothing but the restored file is left in its folder.
        EXPECT_EQ(NamesIn(QFileInfo(live).path()).filter(QStringLiteral(".QV_")), QStringList());
    }
}

// Where the file a link points to cannot be replaced (its folder is
// read-only, or the link loops), the restore is refused with the reason
// before anything moves.
TEST(AccessRestoreLinksTest, ALinkWhoseFolderCannotBeWrittenIsRefusedWithNothingChanged) {
    const QByteArray oldBytes = patternBytes(100 << 10, 3);
    TempFolder program;
    program.write("saved.dat", patternBytes(100 << 10, 4));
    program.write("system/QV_Lodvik.dat", oldBytes);
    QDir().mkpath(program.file("database"));
    const QString dataFile = program.file("database/QV_Lodvik.dat");
    ASSERT_EQ(::symlink("../system/QV_Lodvik.dat", QFile::encodeName(dataFile).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(program.file("system")).constData(), 0555), 0);
    const QString safety = program.file("database/QV_Lodvik(还原前261213080000).dat");

    const QString refusal = AccessRestoreTargetRefusal(dataFile);
    EXPECT_TRUE(refusal.startsWith(QStringLiteral("数据库文件 %1（链接到 %2） 所在的文件夹 %3 不能写入")
                                       .arg(dataFile, program.file("system/QV_Lodvik.dat"),
                                            program.file("system"))))
        << refusal.toStdString();
    try {
        RestoreAccessFile(program.file("saved.dat"), dataFile, safety, {});
        ADD_FAILURE() << "restored into a read-only folder";
    } catch (const std::exception& error) {
        EXPECT_EQ(QString::fromUtf8(error.what()), refusal);
    }
    ::chmod(QFile::encodeName(program.file("system")).constData(), 0755);
    EXPECT_TRUE(readFileBytes(program.file("system/QV_Lodvik.dat")) == oldBytes);
    EXPECT_EQ(NamesIn(program.file("database")), QStringList{"QV_Lodvik.dat"});
    EXPECT_EQ(NamesIn(program.file("system")), QStringList{"QV_Lodvik.dat"});

    const QString loop = program.file("database/loop.dat");
    ASSERT_EQ(::symlink("loop.dat", QFile::encodeName(loop).constData()), 0);
    EXPECT_TRUE(AccessRestoreTargetRefusal(loop).startsWith(
        QStringLiteral("数据库文件 %1 是无法解析的链接").arg(loop)));
}
