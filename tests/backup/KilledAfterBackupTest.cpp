// The real Safrendo, its window on the offscreen platform, ended the ways a
// machine without a window manager ends it: a folder typed and used for a
// backup is in MySet.ini even though the window never closed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

struct Ending {
    const char* name;
    // SIGTERM as a logout or systemd sends, SIGKILL as a kill -9 does.
    void (QProcess::*signal)();
};

class KilledAfterBackupTest : public ::testing::TestWithParam<Ending> {};

void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

}  // namespace

TEST_P(KilledAfterBackupTest, TheTypedFolderIsInMySetIni) {
    TempFolder program;
    TempFolder backups;
    const QString tool = program.file("Safrendo");
    ASSERT_TRUE(QFile::copy(QStringLiteral(SAFRENDO_PROGRAM), tool));
    QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 7));
    // A Chinese name with a blank, as operators name their folders.
    const QString folder = backups.file(QString::fromUtf16(u"夜间 备份"));
    ASSERT_TRUE(QDir().mkpath(folder));

    QProcess safrendo;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TYPE_FOLDER_AND_BACK_UP));
    environment.insert(QStringLiteral("DORMIVO_TYPED_FOLDER"), folder);
    safrendo.setProcessEnvironment(environment);
    safrendo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    safrendo.start(tool, {});
    ASSERT_TRUE(safrendo.waitForStarted());
    QByteArray said;
    while (!said.contains("backup started") && safrendo.waitForReadyRead(60000))
        said += safrendo.readAllStandardOutput();
    ASSERT_TRUE(said.contains("backup started")) << said.toStdString();

    (safrendo.*GetParam().signal)();
    ASSERT_TRUE(safrendo.waitForFinished(30000));
    // Ended by the signal, not by a close that would have saved anyway.
    EXPECT_EQ(safrendo.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(SettingsFile(program.file("MySet.ini")).readText("DBBak", "ACCBakPath", "<missing>"),
              folder);
}

INSTANTIATE_TEST_SUITE_P(Endings, KilledAfterBackupTest,
                         ::testing::Values(Ending{"SIGTERM", &QProcess::terminate},
                                           Ending{"SIGKILL", &QProcess::kill}),
                         [](const auto& info) { return std::string(info.param.name); });
