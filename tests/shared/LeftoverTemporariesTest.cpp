#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <array>
#include <ctime>

#include "FileReplace.h"
#include "LeftoverTemporaries.h"
#include "TempFolder.h"

namespace {

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(
        QDir::Files | QDir::Hidden | QDir::System | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

void setWriteTime(const QString& path, std::time_t seconds) {
    const std::array<timespec, 2> times{timespec{seconds, 0}, timespec{seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times.data(), AT_SYMLINK_NOFOLLOW);
}

}  // namespace

TEST(TemporaryNameTest, NamesAndTheirTargets) {
    EXPECT_EQ(temporaryNameFor("MySet.ini", "aB3dE9"), ".MySet.ini.aB3dE9");
    const struct {
        const char* name;
        const char* target;
    } cases[] = {
        {".MySet.ini.aB3dE9", "MySet.ini"},
        {".QV_Lodvik.dat.000000", "QV_Lodvik.dat"},
        {"..hidden.ZZZZZZ", ".hidden"},
        {".x.abcdef", "x"},
        {"MySet.ini.aB3dE9", ""},   // not hidden
        {".MySet.ini.aB3dE", ""},   // five letters
        {".MySet.ini.aB3-E9", ""},  // not a letter or digit
        {".MySet.ini-aB3dE9", ""},  // no dot before them
        {"..aB3dE9", ""},           // no target name
        {".profile", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(targetOfTemporaryName(c.name), c.target) << c.name;
}

// Which files a start removes: a tool's leftovers, never the user's files, a
// folder or link of such a name, or a file written after the start.
TEST(LeftoverTemporariesTest, StartRemovesOnlyTheToolsOldTemporaries) {
    TempFolder program;
    const std::time_t anHourAgo = std::time(nullptr) - 3600;
    const QStringList created = {
        ".MySet.ini.aB3dE9",
        ".notes.txt.Qq1234",
        "notes.txt",
        ".profile.backup",
        "database/.QV_Lodvik.dat.x1y2z3",
        "database/.other.dat.x1y2z3",
        "update/.Safrendo.abcdef",
        "update/.update.ini.XYZ123",
        "update/Safrendo",
        ".Safrendo.later1",
        "Safrendo",
    };
    for (const QString& name : created) {
        program.write(name, "x");
        setWriteTime(program.file(name), anHourAgo);
    }
    // Written after the start (a clock ahead): not this tool's to judge.
    setWriteTime(program.file(".Safrendo.later1"), std::time(nullptr) + 3600);
    QDir().mkpath(program.file(".MySet.ini.folder"));
    QFile::link(program.file("notes.txt"), program.file(".notes.txt.link00"));

    const ProgramFolderRun start(program.folder().toStdString());

    EXPECT_EQ(
        filesIn(program.path()),
        (QStringList{".MySet.ini.folder", ".Safrendo.later1", ".dormivo.lock", ".notes.txt.link00",
                     ".profile.backup", "Safrendo", "database", "notes.txt", "update"}));
    EXPECT_EQ(filesIn(program.file("database")), QStringList{".other.dat.x1y2z3"});
    EXPECT_EQ(filesIn(program.file("update")), QStringList{"Safrendo"});
    EXPECT_EQ(start.removed().size(), 5u);
    EXPECT_EQ(program.read("notes.txt"), QByteArray("x"));
}

// While one tool runs, another starting beside it removes nothing: the old
// temporary file may be the running tool's, in the middle of a write.
TEST(LeftoverTemporariesTest, NoStartRemovesAnythingWhileAnotherToolRuns) {
    TempFolder program;
    const auto leftover = [&] {
        program.write(".MySet.ini.aB3dE9", "half");
        setWriteTime(program.file(".MySet.ini.aB3dE9"), std::time(nullptr) - 60);
    };
    {
        const ProgramFolderRun running(program.folder().toStdString());
        leftover();
        const ProgramFolderRun second(program.folder().toStdString());
        EXPECT_TRUE(second.removed().empty());
        EXPECT_TRUE(program.exists(".MySet.ini.aB3dE9"));
    }
    const ProgramFolderRun alone(program.folder().toStdString());
    EXPECT_EQ(alone.removed().size(), 1u);
    EXPECT_FALSE(program.exists(".MySet.ini.aB3dE9"));
}

TEST(LeftoverTemporariesTest, ReadOnlyOrMissingFoldersAreNoFailure) {
    TempFolder program;
    const ProgramFolderRun missing((program.folder() + "no/such/").toStdString());
    EXPECT_TRUE(missing.removed().empty());
    ::chmod(QFile::encodeName(program.path()).constData(), 0555);
    const ProgramFolderRun readOnly(program.folder().toStdString());
    EXPECT_TRUE(readOnly.removed().empty());
    ::chmod(QFile::encodeName(program.path()).constData(), 0755);
}
