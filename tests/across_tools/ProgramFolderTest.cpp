#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include "SetvantaSteps.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

const char* const kTools[] = {"Safrendo", "Setvanta", "Novaroll"};
const char* const kFolders[] = {"database", "log", "update"};

}  // namespace

// The build leaves a program folder as the user has it, so the three tools
// share one MySet.ini without copying anything by hand.
TEST(ProgramFolderTest, TheBuildPutsTheToolsSideBySide) {
    const QDir staged(QStringLiteral(DORMIVO_PROGRAM_FOLDER));
    for (const char* tool : kTools)
        EXPECT_TRUE(QFileInfo(staged.filePath(tool)).isExecutable()) << tool;
    for (const char* folder : kFolders)
        EXPECT_TRUE(QFileInfo(staged.filePath(folder)).isDir()) << folder;
}

// A server saved in Setvanta in a copy of that folder is the one the real
// Safrendo executable started there logs in to.
TEST(ProgramFolderTest, SafrendoStartedBesideSetvantaUsesTheServerSavedThere) {
    TdsStandIn::Options options;
    options.password = QString::fromUtf8("宿舍Secret-1");
    TdsStandIn server(options);
    ASSERT_TRUE(server.isRunning());

    TempFolder program;
    const QDir staged(QStringLiteral(DORMIVO_PROGRAM_FOLDER));
    for (const char* tool : kTools)
        ASSERT_TRUE(QFile::copy(staged.filePath(tool), program.file(tool))) << tool;
    for (const char* folder : kFolders) ASSERT_TRUE(QDir(program.path()).mkdir(folder));

    saveLoginInSetvanta(program.folder(), server, server.password());

    QProcess safrendo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    safrendo.setProcessEnvironment(environment);
    safrendo.setWorkingDirectory(QDir::tempPath());  // the tool must not rely on it
    safrendo.start(program.file("Safrendo"), {});
    ASSERT_TRUE(safrendo.waitForStarted());
    // Start-up logs in and asks for the data file before the window shows.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return !server.statementsContaining(QStringLiteral("sysdatabases")).isEmpty(); },
        30000));
    EXPECT_EQ(server.logins(), QStringList{server.user() + "@master"});
    safrendo.kill();
    safrendo.waitForFinished();
}
