#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include "SettingsFile.h"
#include "SettingsFileLock.h"
#include "TempFolder.h"

namespace {

bool IsLink(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

}  // namespace

// Several program folders often share one MySet.ini through links. A save
// writes the shared file where the link points and the link stays, so every
// folder sees the new server; the lock stands beside the shared file, so the
// folders' writes are ordered with one another.
TEST(SettingsFileLinkTest, ASaveWritesWhereTheLinkPointsAndKeepsTheLink) {
    const QByteArray before = "[QV_DBSET]\r\nQV_SN=old-server\r\n";
    const struct {
        const char* name;
        const char* linkText;  // from the program folder's MySet.ini
        const char* target;    // the file written, in the test folder
        bool targetExists;
    } cases[] = {
        {"link in the same folder", "MySet.shared.ini", "program/MySet.shared.ini", true},
        {"link to another folder", "../shared/MySet.ini", "shared/MySet.ini", true},
        {"link to a link", "MySet.hop.ini", "shared/MySet.ini", true},
        {"dangling link", "../shared/MySet.ini", "shared/MySet.ini", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder root;
        QDir().mkpath(root.file("program"));
        QDir().mkpath(root.file("shared"));
        if (c.targetExists) root.write(c.target, before);
        if (QByteArray(c.linkText) == "MySet.hop.ini")
            ASSERT_EQ(::symlink("../shared/MySet.ini",
                                QFile::encodeName(root.file("program/MySet.hop.ini")).constData()),
                      0);
        const QString link = root.file("program/MySet.ini");
        ASSERT_EQ(::symlink(c.linkText, QFile::encodeName(link).constData()), 0);

        SettingsFile(link).writeText("QV_DBSET", "QV_SN", "new-server");

        EXPECT_TRUE(IsLink(link));
        EXPECT_EQ(SettingsFile(root.file(c.target)).readText("QV_DBSET", "QV_SN", ""),
                  QStringLiteral("new-server"));
        EXPECT_TRUE(QFile::exists(SettingsFileLock::lockPathFor(root.file(c.target))));
        if (QString(c.target).startsWith("shared/")) {
            EXPECT_FALSE(QFile::exists(SettingsFileLock::lockPathFor(link)));
        }
    }
}

// A shared file whose folder cannot be written is refused, naming the shared
// file, and nothing changes: neither the link nor the file it points to.
TEST(SettingsFileLinkTest, ALinkIntoAReadOnlyFolderIsRefusedWithNothingChanged) {
    const QByteArray before = "[QV_DBSET]\r\nQV_SN=old-server\r\n";
    TempFolder root;
    root.write("shared/MySet.ini", before);
    QDir().mkpath(root.file("program"));
    const QString link = root.file("program/MySet.ini");
    ASSERT_EQ(::symlink("../shared/MySet.ini", QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(root.file("shared")).constData(), 0555), 0);
    try {
        SettingsFile(link).writeText("QV_DBSET", "QV_SN", "new-server");
        ADD_FAILURE() << "wrote into a read-only folder";
    } catch (const SettingsWriteError& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("Unable to write to ") + root.file("shared/MySet.ini"));
    }
    ::chmod(QFile::encodeName(root.file("shared")).constData(), 0755);
    EXPECT_TRUE(IsLink(link));
    EXPECT_EQ(root.read("shared/MySet.ini"), before);
    // No temporary file of the refused write (".MySet.ini.XXXXXX") is left.
    EXPECT_EQ(QDir(root.file("shared")).entryList({".*"}, QDir::Files | QDir::Hidden),
              QStringList());
}
