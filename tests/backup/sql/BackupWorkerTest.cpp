// The backup worker against the stand-in through the real FreeTDS client,
// with a real gauge and status pane whose every change is recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <memory>

#include "BackupDoneThreadUnit.h"
#include "BackupRules.h"
#include "QtPrinters.h"
#include "StatementFailure.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "WindowRecorder.h"
#include "WorkerRunner.h"

namespace {

const QString kPreparing = QStringLiteral("准备备份");
const QString kRunning = QStringLiteral("备份进行中...");
const QString kDone = QStringLiteral("备份结束，备份文件保存在：");

class BackupWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.isRunning());
        standIn.mapDrive('D', drive.path());
        QDir().mkpath(drive.file("bak"));
    }

    TBackupDoneThread* makeWorker(const QString& folder, double freeSpaceMB = 0,
                                  const QString& password = QString()) {
        return new TBackupDoneThread(
            &window.pane, &window.gauge, standIn.dataSource(), standIn.user(),
            password.isNull() ? standIn.password() : password, "QV_Lodvik", folder, freeSpaceMB);
    }
    // Runs one backup to its end; the backup file's path as the server sees it.
    QString runBackup(const QString& folder, double freeSpaceMB = 0,
                      const QString& password = QString()) {
        TBackupDoneThread* worker = makeWorker(folder, freeSpaceMB, password);
        const QString file = worker->backupFile();
        EXPECT_TRUE(startAndWaitUntilFreed(worker));
        return file;
    }
    QStringList backupStatements() const { return standIn.statementsContaining("Backup Database"); }

    TempFolder drive;
    TdsStandIn standIn;
    WindowRecorder window;
};

TEST_F(BackupWorkerTest, LocalFolderWithTheFileFound) {
    // A server on this machine writes where the tool looks: a POSIX folder.
    const QString folder = drive.file("bak");
    const QString file = runBackup(folder);
    EXPECT_TRUE(file.startsWith(folder + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_EQ(window.gaugeValues, (QList<int>{10, 20, 30, 80, 100}));
    EXPECT_EQ(window.statusTexts(), (QStringList{kPreparing, kRunning, kDone + file}));
    EXPECT_EQ(backupStatements(),
              QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "'"});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(standIn.logins(), QStringList{"sa@QV_Lodvik"});
}

TEST_F(BackupWorkerTest, AFolderEndingInASeparatorGetsNoSecondOne) {
    const QString file = runBackup(drive.file("bak") + "/");
    EXPECT_TRUE(file.startsWith(drive.file("bak") + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(BackupWorkerTest, FileNotFoundOnThisMachineAfterTheStatement) {
    // A Windows server writes to its own D: drive, which this machine cannot
    // see: the server succeeds, the tool does not find the file.
    const QString file = runBackup("D:\\bak");
    EXPECT_EQ(file.left(17), "D:\\bak\\QV_Lodvik(");
    EXPECT_EQ(window.gaugeValues, (QList<int>{10, 20, 100}));
    EXPECT_EQ(window.statusTexts(), (QStringList{kPreparing, kRunning, "备份失败"}));
    EXPECT_EQ(backupStatements(),
              QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "'"});
    EXPECT_TRUE(QFile::exists(standIn.localPath(file)));
}

// A "\\server\share" folder seen by both sides: the stand-in writes the file
// under a name that is the whole UNC path text, in a folder that is also this
// test's working folder, so the tool's own look-up of the same text (a
// relative name on Linux) finds it.
class UncBackupTest : public BackupWorkerTest {
  protected:
    void SetUp() override {
        BackupWorkerTest::SetUp();
        standIn.setUncRoot(share.path());
        previousFolder = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(share.path()));
    }
    void TearDown() override { QDir::setCurrent(previousFolder); }

    TempFolder share;
    QString previousFolder;
};

TEST_F(UncBackupTest, UncFolderWithTheFileFoundAndNoFreeSpaceFigure) {
    const QString file = runBackup("\\\\srv\\share");
    EXPECT_EQ(file.left(22), "\\\\srv\\share\\QV_Lodvik(");
    EXPECT_EQ(window.gaugeValues, (QList<int>{10, 20, 30, 100}));
    EXPECT_EQ(window.statusTexts(),
              (QStringList{kPreparing, kRunning, "备份空间不足", kDone + file}));
    EXPECT_TRUE(QFile::exists(share.file(file)));
}

TEST_F(UncBackupTest, UncFolderWithRoomForTheFile) {
    const QString file = runBackup("\\\\srv\\share\\", 1024);
    EXPECT_EQ(window.gaugeValues, (QList<int>{10, 20, 30, 40, 50, 70, 100}));
    EXPECT_EQ(window.statusTexts(), (QStringList{kPreparing, kRunning, kDone + file}));
    EXPECT_TRUE(QFile::exists(share.file(file)));
}

TEST_F(BackupWorkerTest, ALoginErrorLeavesTheGaugeAndSaysWhy) {
    runBackup(drive.file("bak"), 0, "wrong");
    EXPECT_EQ(window.gaugeValues, QList<int>{10});
    const QStringList texts = window.statusTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{kPreparing, kRunning}));
    EXPECT_TRUE(texts[2].startsWith("备份失败："));
    EXPECT_TRUE(texts[2].endsWith("Login failed for user 'sa'.")) << texts[2].toStdString();
    EXPECT_TRUE(backupStatements().isEmpty());
}

TEST_F(BackupWorkerTest, AStatementErrorLeavesTheGaugeAndShowsTheServersMessage) {
    const QString file = runBackup("D:\\missing");
    EXPECT_EQ(window.gaugeValues, QList<int>{10});
    EXPECT_EQ(window.statusTexts(),
              (QStringList{kPreparing, kRunning,
                           "备份失败：Cannot open backup device '" + file +
                               "'. Operating system error 3(The system cannot find the path "
                               "specified.). BACKUP DATABASE is terminating abnormally."}));
}

class LateBackupErrorTest : public BackupWorkerTest, public ::testing::WithParamInterface<bool> {};

// The failure comes after progress results; whether the driver hands those
// over one by one or not, it is an error and not a success.
TEST_P(LateBackupErrorTest, IsReportedAndNotTakenForSuccess) {
    standIn.setCountProgressResults(GetParam());
    standIn.failBackupAfterPercent(
        40, 3202, "Write on 'x' failed: 112(There is not enough space on the disk.)");
    const QString file = runBackup(drive.file("bak"));
    EXPECT_EQ(window.gaugeValues, QList<int>{10});
    EXPECT_EQ(window.statusTexts(),
              (QStringList{kPreparing, kRunning,
                           "备份失败：Write on 'x' failed: 112(There is not enough space on the "
                           "disk.) BACKUP DATABASE is terminating abnormally."}));
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(ProgressResults, LateBackupErrorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Counted" : "Uncounted"; });

class DroppedBackupTest : public BackupWorkerTest, public ::testing::WithParamInterface<bool> {};

// The network goes away in the middle of the backup: the pane says the
// connection was lost, in words, and nothing of the progress before.
TEST_P(DroppedBackupTest, SaysTheConnectionWasLost) {
    standIn.setCountProgressResults(GetParam());
    standIn.dropBackupAfterPercent(30);
    const QString file = runBackup(drive.file("bak"));
    EXPECT_EQ(window.gaugeValues, QList<int>{10});
    EXPECT_EQ(window.statusTexts(),
              (QStringList{kPreparing, kRunning, "备份失败：" + ConnectionLostText()}));
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(ProgressResults, DroppedBackupTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Counted" : "Uncounted"; });

// The stand-in reports a Latin collation, so a plain literal would arrive
// as "D:\??\..." and the server would not find the folder.
TEST_F(BackupWorkerTest, AChineseFolderReachesALatinServerWhole) {
    const QString folder = drive.file("备份");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = runBackup(folder);
    EXPECT_EQ(window.statusTexts().last(), kDone + file);
    EXPECT_EQ(backupStatements(),
              QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "'"});
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(BackupWorkerTest, AFolderWithAQuoteIsBackedUpAndSentQuoted) {
    const QString folder = drive.file("it's bak");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = runBackup(folder);
    QString quoted = file;
    quoted.replace("'", "''");
    EXPECT_EQ(backupStatements(),
              QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + quoted + "'"});
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(window.statusTexts().last(), kDone + file);
}

TEST_F(BackupWorkerTest, TwoBackupsAtOnceBothFinishIntoTheSameGaugeAndPane) {
    // Held back at the server so that both are surely running at once.
    standIn.delayStatements("^Backup", 300);
    QDir().mkpath(drive.file("a"));
    QDir().mkpath(drive.file("b"));
    TBackupDoneThread* first = makeWorker(drive.file("a"));
    TBackupDoneThread* second = makeWorker(drive.file("b"));
    const QString firstFile = first->backupFile();
    const QString secondFile = second->backupFile();
    QPointer<QThread> firstAlive(first);
    QPointer<QThread> secondAlive(second);
    first->start();
    second->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return firstAlive.isNull() && secondAlive.isNull(); }, 30000));
    EXPECT_TRUE(window.statusTexts().contains(kPreparing));
    EXPECT_TRUE(window.statusTexts().contains(kDone + firstFile));
    EXPECT_TRUE(window.statusTexts().contains(kDone + secondFile));
    EXPECT_EQ(window.gauge.value(), 100);
    EXPECT_TRUE(QFile::exists(firstFile));
    EXPECT_TRUE(QFile::exists(secondFile));
    EXPECT_EQ(standIn.logins().size(), 2);
}

TEST_F(BackupWorkerTest, AWindowClosedDuringTheBackupIsLeftAlone) {
    standIn.delayStatements("^Backup", 300);
    auto closing = std::make_unique<WindowRecorder>();
    auto* worker =
        new TBackupDoneThread(&closing->pane, &closing->gauge, standIn.dataSource(), standIn.user(),
                              standIn.password(), "QV_Lodvik", drive.file("bak"), 0);
    const QString file = worker->backupFile();
    QPointer<QThread> alive(worker);
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closing->gaugeValues.contains(10); }, 10000));
    closing.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000));
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
