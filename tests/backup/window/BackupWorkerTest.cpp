// The backup worker against the stand-in through the real FreeTDS client,
// with a view that records every change a window would show.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <memory>

#include "BackupRules.h"
#include "BackupWorker.h"
#include "EncryptedStandIn.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "SqlWorkWindowView.h"
#include "StatementFailure.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TwoBackupsInOneFile.h"
#include "WorkerRunner.h"

namespace {

const QString kPreparing = QStringLiteral("准备备份");
const QString kRunning = QStringLiteral("备份进行中...");
const QString kDone = QStringLiteral("备份结束，备份文件保存在：");
const QString kVerifying = QStringLiteral("正在校验备份文件...");
const QString kVerified = QStringLiteral("（已校验）");

// The texts of the server's progress every 10 percent up to percent, in order.
QStringList RunningUpTo(int percent) {
    QStringList texts;
    for (int p = 10; p <= percent; p += 10) texts << QStringLiteral("备份进行中... %1%").arg(p);
    return texts;
}

// The gauge from 20, creeping with the progress up to percent.
QList<int> GaugeUpTo(int percent) {
    QList<int> values{10, 20};
    for (int p = 10; p <= percent; p += 10) values << 20 + p / 10;
    return values;
}

class BackupWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.isRunning());
        standIn.mapDrive('D', drive.path());
        QDir().mkpath(drive.file("bak"));
    }

    BackupWorker* makeWorker(const QString& folder,
                             std::optional<double> freeSpaceMB = std::nullopt,
                             const QString& password = QString()) {
        return new BackupWorker(view,
                                SqlServerLogin{standIn.dataSource(), standIn.user(),
                                               password.isNull() ? standIn.password() : password},
                                "QV_Lodvik", folder, freeSpaceMB);
    }
    // Runs one backup to its end; the backup file's path as the server sees it.
    QString runBackup(const QString& folder, std::optional<double> freeSpaceMB = std::nullopt,
                      const QString& password = QString()) {
        BackupWorker* worker = makeWorker(folder, freeSpaceMB, password);
        const QString file = worker->backupFile();
        EXPECT_TRUE(startAndWaitUntilFreed(worker));
        return file;
    }
    QStringList backupStatements() const { return standIn.statementsContaining("Backup Database"); }

    TempFolder drive;
    TdsStandIn standIn;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

TEST_F(BackupWorkerTest, LocalFolderWithTheFileFound) {
    // A server on this machine writes where the tool looks: a POSIX folder.
    const QString folder = drive.file("bak");
    const QString file = runBackup(folder);
    EXPECT_TRUE(file.startsWith(folder + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_EQ(view->gaugeValues(), (GaugeUpTo(100) + QList<int>{80, 100}));
    EXPECT_EQ(view->statusTexts(), (QStringList{kPreparing, kRunning} + RunningUpTo(100) +
                                    QStringList{kVerifying, kDone + file + kVerified}));
    EXPECT_EQ(backupStatements(), (QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file +
                                               "' WITH STATS = 10"}));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(standIn.logins(), QStringList{"sa@QV_Lodvik"});
}

// The backup and its proof go alike over a login in clear and over one that
// requires TLS with a trusted certificate; then every login the server saw
// came inside TLS.
class BackupLinkTest : public ::testing::TestWithParam<StandInLink> {};

TEST_P(BackupLinkTest, BacksUpAndProvesOverEitherLink) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    TempFolder drive;
    TdsStandIn standIn(StandInOptionsFor(GetParam(), certificates));
    ASSERT_TRUE(standIn.isRunning());
    QDir().mkpath(drive.file("bak"));
    auto view = std::make_shared<RecordingView>();
    auto* worker = new BackupWorker(
        view, StandInLoginFor(GetParam(), certificates, standIn, standIn.password()), "QV_Lodvik",
        drive.file("bak"), std::nullopt);
    const QString file = worker->backupFile();
    EXPECT_TRUE(startAndWaitUntilFreed(worker));
    EXPECT_EQ(view->statusTexts().last(), kDone + file + kVerified);
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(LoginsNotAsLinked(GetParam(), standIn), "");
}

INSTANTIATE_TEST_SUITE_P(Links, BackupLinkTest,
                         ::testing::Values(StandInLink::Plain, StandInLink::Encrypted),
                         [](const auto& info) { return std::string(StandInLinkName(info.param)); });

TEST_F(BackupWorkerTest, AFolderEndingInASeparatorGetsNoSecondOne) {
    const QString file = runBackup(drive.file("bak") + "/");
    EXPECT_TRUE(file.startsWith(drive.file("bak") + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_TRUE(QFile::exists(file));
}

// The server writes to its own disks, which this machine cannot see: its D:
// drive, a share it reaches, a Chinese folder, a folder of a Linux server.
// The server alone decides: it names the set it wrote and reads that set back.
TEST_F(BackupWorkerTest, FoldersOnlyTheServerSeesAreProvenByTheServer) {
    TempFolder share;
    TempFolder posixRoot;
    standIn.setUncRoot(share.path());
    standIn.setPosixRoot(posixRoot.path());
    ASSERT_TRUE(QDir().mkpath(drive.file("备份")));
    ASSERT_TRUE(QDir().mkpath(posixRoot.file("var/opt/mssql/backup")));
    for (const char* folder :
         {"D:\\bak", "\\\\srv\\share", "D:\\备份\\", "/var/opt/mssql/backup"}) {
        SCOPED_TRACE(folder);
        view->clear();
        const qsizetype sentBefore = standIn.statements().size();
        const QString file = runBackup(QString::fromUtf8(folder));
        ASSERT_FALSE(QFile::exists(file));
        EXPECT_TRUE(QFile::exists(standIn.localPath(file))) << file.toStdString();
        EXPECT_EQ(view->statusTexts().last(), kDone + file + kVerified);
        EXPECT_EQ(view->endings(), QList<bool>{true});
        EXPECT_EQ(view->endingReasons(), QStringList{QString()});
        EXPECT_EQ(view->gaugeValues().last(), 100);
        const QStringList sent = standIn.statements().mid(sentBefore);
        ASSERT_EQ(sent.size(), 4);
        EXPECT_EQ(sent.mid(1),
                  (QStringList{
                      "Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10",
                      "RESTORE HEADERONLY FROM DISK = N'" + file + "'",
                      "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 1",
                  }));
    }
}

// A second backup within the minute gets the same name and is appended to
// the file as set 2; it is that set which is read back.
TEST_F(BackupWorkerTest, ASecondBackupInTheSameFileIsVerifiedOnItsOwnSet) {
    const QString first =
        TwoBackupsInOneFile([&] { return runBackup("D:\\bak"); },
                            [&](const QString& f) { return standIn.localPath(f); });
    ASSERT_FALSE(first.isEmpty());
    const QStringList verifies = standIn.statementsContaining("RESTORE VERIFYONLY");
    ASSERT_GE(verifies.size(), 2);
    EXPECT_EQ(verifies.mid(verifies.size() - 2),
              (QStringList{"RESTORE VERIFYONLY FROM DISK = N'" + first + "' WITH FILE = 1",
                           "RESTORE VERIFYONLY FROM DISK = N'" + first + "' WITH FILE = 2"}));
    EXPECT_EQ(view->statusTexts().last(), kDone + first + kVerified);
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

// Without a real free-space figure no shortage is claimed.
TEST_F(UncBackupTest, UncFolderWithTheFileFoundAndNoFreeSpaceFigure) {
    const QString file = runBackup("\\\\srv\\share");
    EXPECT_EQ(file.left(22), "\\\\srv\\share\\QV_Lodvik(");
    EXPECT_EQ(view->gaugeValues(), (GaugeUpTo(100) + QList<int>{40, 50, 70, 100}));
    EXPECT_EQ(view->statusTexts(), (QStringList{kPreparing, kRunning} + RunningUpTo(100) +
                                    QStringList{kVerifying, kDone + file + kVerified}));
    EXPECT_TRUE(QFile::exists(share.file(file)));
}

TEST_F(UncBackupTest, UncFolderWithLessRoomThanTheFileSaysSo) {
    const QString file = runBackup("\\\\srv\\share", 0.0001);
    EXPECT_EQ(view->gaugeValues(), (GaugeUpTo(100) + QList<int>{100}));
    EXPECT_EQ(view->statusTexts(),
              (QStringList{kPreparing, kRunning} + RunningUpTo(100) +
               QStringList{"备份空间不足", kVerifying, kDone + file + kVerified}));
}

TEST_F(UncBackupTest, UncFolderWithRoomForTheFile) {
    const QString file = runBackup("\\\\srv\\share\\", 1024);
    EXPECT_EQ(view->gaugeValues(), (GaugeUpTo(100) + QList<int>{40, 50, 70, 100}));
    EXPECT_EQ(view->statusTexts(), (QStringList{kPreparing, kRunning} + RunningUpTo(100) +
                                    QStringList{kVerifying, kDone + file + kVerified}));
    EXPECT_TRUE(QFile::exists(share.file(file)));
}

TEST_F(BackupWorkerTest, ALoginErrorLeavesTheGaugeAndSaysWhy) {
    runBackup(drive.file("bak"), std::nullopt, "wrong");
    EXPECT_EQ(view->gaugeValues(), QList<int>{10});
    const QStringList texts = view->statusTexts();
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts.mid(0, 2), (QStringList{kPreparing, kRunning}));
    EXPECT_EQ(texts[2],
              QString::fromUtf16(u"备份失败：服务器拒绝了登录（Login failed for user 'sa'.）。"));
    EXPECT_TRUE(backupStatements().isEmpty());
}

TEST_F(BackupWorkerTest, AStatementErrorLeavesTheGaugeAndShowsTheServersMessage) {
    const QString file = runBackup("D:\\missing");
    EXPECT_EQ(view->gaugeValues(), (QList<int>{10, 20}));
    const QString failed = "备份失败：Cannot open backup device '" + file +
                           "'. Operating system error 3(The system cannot find the path "
                           "specified.). BACKUP DATABASE is terminating abnormally.";
    EXPECT_EQ(view->statusTexts(), (QStringList{kPreparing, kRunning, failed}));
    // The outcome carries the same reason to whoever reports it.
    EXPECT_EQ(view->endings(), QList<bool>{false});
    EXPECT_EQ(view->endingReasons(), QStringList{failed});
}

class LateBackupErrorTest : public BackupWorkerTest, public ::testing::WithParamInterface<bool> {};

// The failure comes after progress results; whether the driver hands those
// over one by one or not, it is an error and not a success.
TEST_P(LateBackupErrorTest, IsReportedAndNotTakenForSuccess) {
    standIn.setCountProgressResults(GetParam());
    standIn.failBackupAfterPercent(
        40, 3202, "Write on 'x' failed: 112(There is not enough space on the disk.)");
    const QString file = runBackup(drive.file("bak"));
    // The progress before the failure shows, in order, however the driver
    // handed it over.
    EXPECT_EQ(view->gaugeValues(), GaugeUpTo(40));
    EXPECT_EQ(view->statusTexts(),
              (QStringList{kPreparing, kRunning} + RunningUpTo(40) +
               QStringList{"备份失败：Write on 'x' failed: 112(There is not enough space on the "
                           "disk.) BACKUP DATABASE is terminating abnormally."}));
    EXPECT_FALSE(QFile::exists(file));
}

INSTANTIATE_TEST_SUITE_P(ProgressResults, LateBackupErrorTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Counted" : "Uncounted"; });

class DroppedBackupTest : public BackupWorkerTest, public ::testing::WithParamInterface<bool> {};

// The network goes away in the middle of the backup: the pane says the
// connection was lost, in words, after the progress that came before.
TEST_P(DroppedBackupTest, SaysTheConnectionWasLost) {
    standIn.setCountProgressResults(GetParam());
    standIn.dropBackupAfterPercent(30);
    const QString file = runBackup(drive.file("bak"));
    EXPECT_EQ(view->gaugeValues(), GaugeUpTo(30));
    EXPECT_EQ(view->statusTexts(), (QStringList{kPreparing, kRunning} + RunningUpTo(30) +
                                    QStringList{"备份失败：" + ConnectionLostText()}));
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
    EXPECT_EQ(view->statusTexts().last(), kDone + file + kVerified);
    EXPECT_EQ(backupStatements(), (QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file +
                                               "' WITH STATS = 10"}));
    EXPECT_TRUE(QFile::exists(file));
}

TEST_F(BackupWorkerTest, AFolderWithAQuoteIsBackedUpAndSentQuoted) {
    const QString folder = drive.file("it's bak");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = runBackup(folder);
    QString quoted = file;
    quoted.replace("'", "''");
    EXPECT_EQ(backupStatements(), (QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" +
                                               quoted + "' WITH STATS = 10"}));
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(view->statusTexts().last(), kDone + file + kVerified);
}

TEST_F(BackupWorkerTest, TwoBackupsAtOnceBothFinishIntoTheSameGaugeAndPane) {
    // Held back at the server so that both are surely running at once.
    standIn.delayStatements("^Backup", 300);
    QDir().mkpath(drive.file("a"));
    QDir().mkpath(drive.file("b"));
    BackupWorker* first = makeWorker(drive.file("a"));
    BackupWorker* second = makeWorker(drive.file("b"));
    const QString firstFile = first->backupFile();
    const QString secondFile = second->backupFile();
    QPointer<QThread> firstAlive(first);
    QPointer<QThread> secondAlive(second);
    first->start();
    second->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return firstAlive.isNull() && secondAlive.isNull(); }, 30000));
    EXPECT_TRUE(view->statusTexts().contains(kPreparing));
    EXPECT_TRUE(view->statusTexts().contains(kDone + firstFile + kVerified));
    EXPECT_TRUE(view->statusTexts().contains(kDone + secondFile + kVerified));
    EXPECT_EQ(view->gauge(), 100);
    EXPECT_TRUE(QFile::exists(firstFile));
    EXPECT_TRUE(QFile::exists(secondFile));
    EXPECT_EQ(standIn.logins().size(), 2);
}

TEST_F(BackupWorkerTest, AWindowClosedDuringTheBackupIsLeftAlone) {
    standIn.delayStatements("^Backup", 300);
    // The window's own view over a pane and a gauge that go away mid-run.
    auto pane = std::make_unique<QLabel>();
    auto gauge = std::make_unique<QProgressBar>();
    gauge->setRange(0, 100);
    auto* worker =
        new BackupWorker(std::make_shared<SqlWorkWindowView>(pane.get(), gauge.get()),
                         SqlServerLogin{standIn.dataSource(), standIn.user(), standIn.password()},
                         "QV_Lodvik", drive.file("bak"));
    const QString file = worker->backupFile();
    QPointer<QThread> alive(worker);
    worker->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gauge->value() >= 10; }, 10000));
    pane.reset();
    gauge.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return alive.isNull(); }, 30000));
    EXPECT_TRUE(QFile::exists(file));
}

}  // namespace
