#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <random>

#include "LeftoverTemporaries.h"
#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

// Every file in the program folder, database/ and update/, hidden ones
// included, relative to the program folder.
QStringList filesBelow(const QString& root) {
    QStringList files;
    const QDir top(root);
    for (const QString& folder : {QString(), QStringLiteral("database"), QStringLiteral("update")})
        for (const QString& name :
             QDir(top.filePath(folder)).entryList(QDir::Files | QDir::Hidden | QDir::System))
            files << QDir::cleanPath(folder + u'/' + name).remove(QRegularExpression("^/"));
    files.sort();
    return files;
}

struct KillCase {
    const char* kind;
    QString target;        // relative to the program folder
    QStringList expected;  // the files a clean program folder holds afterwards
    QString mayRemain;     // and one that is there or not, by the moment of the kill
};

// A program folder whose target holds the old content; the helper replaces it
// with the new one and back.
struct Scene {
    TempFolder program;
    TempFolder elsewhere;
    QByteArray oldBytes;
    QByteArray newBytes;
    QStringList arguments;
};

void prepare(const KillCase& c, Scene* scene) {
    QDir().mkpath(scene->program.file("database"));
    QDir().mkpath(scene->program.file("update"));
    const QString kind = QString::fromLatin1(c.kind);
    scene->arguments = {kind, scene->program.folder()};
    if (kind == "settings") {
        // Long enough that a write takes a while: a comment block behind the key.
        QByteArray text = "[QV_DBSET]\r\nQV_SERVER=old-server\r\nQV_DB=QV_Lodvik\r\n[NOTES]\r\n";
        for (int i = 0; i < 4000; ++i) text += "; note " + QByteArray::number(i) + " ....\r\n";
        scene->oldBytes = text;
        scene->newBytes = QByteArray(text).replace("old-server", "new-server");
    } else {
        scene->oldBytes = patternBytes(3 << 20, 1);
        scene->newBytes = patternBytes(3 << 20, 2);
        scene->elsewhere.write("old.bin", scene->oldBytes);
        scene->elsewhere.write("new.bin", scene->newBytes);
        scene->arguments << scene->elsewhere.file("old.bin") << scene->elsewhere.file("new.bin");
    }
    scene->program.write(c.target, scene->oldBytes);
}

class KillWhileReplacingTest : public ::testing::TestWithParam<KillCase> {};

// Killed at random moments while it replaces the file, again and again: the
// file is always the old or the new one, whole, and the next start of a tool
// leaves no temporary file behind.
TEST_P(KillWhileReplacingTest, TargetIsOldOrNewAndTheNextStartLeavesNoTemporary) {
    const KillCase& c = GetParam();
    Scene scene;
    prepare(c, &scene);
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int> wholeReplacements(0, 2);
    std::uniform_int_distribution<int> delayMs(0, 40);
    int named = 0;
    int sawNew = 0;
    constexpr int kKills = 50;
    for (int kill = 0; kill < kKills; ++kill) {
        QProcess helper;
        helper.start(QStringLiteral(REPLACE_UNTIL_KILLED), scene.arguments);
        // After none, one or two whole replacements, and a little more.
        const int replacements = wholeReplacements(random);
        int seen = -1;  // "ready" comes first
        while (seen < replacements) {
            ASSERT_TRUE(helper.canReadLine() || helper.waitForReadyRead(30000))
                << helper.readAllStandardError().toStdString();
            while (helper.canReadLine() && seen < replacements) {
                helper.readLine();
                ++seen;
            }
        }
        QThread::msleep(delayMs(random));
        helper.kill();
        ASSERT_TRUE(helper.waitForFinished(30000));
        ASSERT_EQ(helper.exitStatus(), QProcess::CrashExit)
            << helper.readAllStandardError().toStdString();

        const QByteArray now = scene.program.read(c.target);
        ASSERT_TRUE(now == scene.oldBytes || now == scene.newBytes)
            << "kill " << kill << ": " << now.size() << " bytes";
        if (now == scene.newBytes) ++sawNew;
        for (const QString& file : filesBelow(scene.program.path()))
            if (QFileInfo(file).fileName().startsWith(u'.') && file != ".dormivo.lock") ++named;

        const ProgramFolderRun nextStart(scene.program.folder().toStdString());
        QStringList left = filesBelow(scene.program.path());
        left.removeOne(c.mayRemain);
        ASSERT_EQ(left, c.expected) << "kill " << kill;
    }
    // Only the moment between naming the whole temporary file and renaming it
    // may leave one; most kills land while it has no name.
    RecordProperty("kills_leaving_a_named_temporary", named);
    EXPECT_LT(named, kKills / 2);
    // The kills landed at different points of the run, not all before the
    // first replacement or all after one.
    EXPECT_GT(sawNew, 0);
    EXPECT_LT(sawNew, kKills);
}

INSTANTIATE_TEST_SUITE_P(
    EachKindOfFile, KillWhileReplacingTest,
    ::testing::Values(
        // MySet.ini.lock orders the tools' writes and stays for the next one.
        KillCase{"settings", "MySet.ini", {".dormivo.lock", "MySet.ini", "MySet.ini.lock"}, {}},
        KillCase{
            "access", "database/QV_Lodvik.dat", {".dormivo.lock", "database/QV_Lodvik.dat"}, {}},
        KillCase{
            "update", "Novaroll.bin", {".dormivo.lock", "Novaroll.bin"}, "update/Novaroll.bin"}),
    [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.kind); });

}  // namespace
