// Proven SQL Server backups and restores that can be undone, against the
// stand-in through the real FreeTDS client: the texts and gauge values in
// order, the statements the server received, the files it wrote.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "BackupWorker.h"
#include "FailedBackup.h"
#include "Gb18030.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "RestoreWorker.h"
#include "StatementFailure.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TwoBackupsInOneFile.h"
#include "WorkerRunner.h"

namespace {

const QString kDone = QStringLiteral("备份结束，备份文件保存在：");
const QString kVerified = QStringLiteral("（已校验）");
const QString kVersionQuery = QStringLiteral(
    "SELECT CAST(SERVERPROPERTY('ProductVersion') AS nvarchar(128)) AS ProductVersion");

// Whether a restore's closing text begins with the result naming the set of
// the given position with the finish time the server gave it, to the minute,
// and tail after it.
bool NamesTheSet(const QString& text, const QString& result, int position,
                 const QString& tail = {}) {
    return QRegularExpression(
               "^" + QRegularExpression::escape(result) +
               QStringLiteral("（第 %1 份，\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d）。").arg(position) +
               QRegularExpression::escape(tail))
        .match(text)
        .hasMatch();
}

QStringList Percents(const QString& prefix) {
    QStringList texts;
    for (int percent = 10; percent <= 100; percent += 10)
        texts << prefix + QStringLiteral("... %1%").arg(percent);
    return texts;
}

class SqlProofTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.isRunning());
        standIn.setProgressStepMs(1);
        QDir().mkpath(drive.file("bak"));
        QDir().mkpath(drive.file("data"));
    }

    // Runs one backup into the local folder; the backup file's path.
    QString runBackup() {
        auto* worker = new BackupWorker(
            view, SqlServerLogin{standIn.dataSource(), standIn.user(), standIn.password()},
            "QV_Lodvik", drive.file("bak"));
        const QString file = worker->backupFile();
        EXPECT_TRUE(startAndWaitUntilFreed(worker));
        return file;
    }

    // Restores backupFile; answer is what the person says to restoring
    // without a safety backup; the view keeps what was asked.
    void runRestore(const QString& backupFile, bool answer = false) {
        view->answerWith(answer);
        auto* worker = new RestoreWorker(
            view, "QV_Lodvik", drive.file("data/QV_Lodvik_Data.MDF"), backupFile,
            SqlServerLogin{standIn.dataSource(), standIn.user(), standIn.password()},
            program.folder());
        EXPECT_TRUE(startAndWaitUntilFreed(worker));
    }

    QStringList filesIn(const QString& folder) const {
        QStringList files = QDir(drive.file(folder)).entryList(QDir::Files, QDir::Unsorted);
        files.sort();
        return files;
    }

    TempFolder drive;
    TempFolder program;
    TdsStandIn standIn;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

}  // namespace

// A 2000 server: progress every 10 percent shown as it comes, the gauge
// creeping from 20 to 30 meanwhile, then the file read back without CHECKSUM,
// which that version does not know.
TEST_F(SqlProofTest, BackupShowsRisingPercentagesAndEndsVerified) {
    const QString file = runBackup();
    EXPECT_EQ(view->statusTexts(),
              (QStringList{"准备备份", "备份进行中..."} + Percents("备份进行中") +
               QStringList{"正在校验备份文件...", kDone + file + kVerified}));
    EXPECT_EQ(view->gaugeValues(),
              (QList<int>{10, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 80, 100}));
    EXPECT_EQ(standIn.statements(),
              (QStringList{kVersionQuery,
                           "Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10",
                           "RESTORE HEADERONLY FROM DISK = N'" + file + "'",
                           "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 1"}));
}

TEST_F(SqlProofTest, LaterServerWritesAndChecksPageChecksums) {
    standIn.setProductVersion("9.00.5000.00");
    const QString file = runBackup();
    EXPECT_EQ(view->statusTexts().last(), kDone + file + kVerified);
    EXPECT_EQ(
        standIn.statements().mid(1),
        (QStringList{
            "Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10, CHECKSUM",
            "RESTORE HEADERONLY FROM DISK = N'" + file + "'",
            "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 1, CHECKSUM"}));
}

// The stand-in spoils each backup right after writing it. A broken file fails
// on every version; damaged pages only where the server checks checksums.
TEST_F(SqlProofTest, BackupDamagedAfterWritingEndsWithTheServersReason) {
    struct Case {
        const char* damage;
        const char* version;
        const char* reason;  // empty: verified
    };
    const std::vector<Case> cases = {
        {"media", "8.00.2039", "is incorrectly formed"},
        {"media", "16.0.1000.6", "is incorrectly formed"},
        {"pages", "9.00.5000.00", "Damage to the backup set was detected."},
        {"pages", "8.00.2039", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.damage) + " on " + c.version);
        standIn.setProductVersion(c.version);
        standIn.damageWrittenBackups(c.damage);
        view->gaugeValues().clear();
        const QString file = runBackup();
        const QString last = view->statusTexts().last();
        if (*c.reason == 0) {
            EXPECT_EQ(last, kDone + file + kVerified);
        } else {
            // A failure from its first word, the file named after the reason.
            EXPECT_TRUE(last.startsWith(QStringLiteral("备份校验失败："))) << last.toStdString();
            EXPECT_TRUE(last.contains(QStringLiteral("（备份文件：") + file + QStringLiteral("）")))
                << last.toStdString();
            EXPECT_TRUE(last.contains(QString::fromUtf8(c.reason))) << last.toStdString();
            // The bad file no longer carries a backup's name, so no --keep
            // counts it as proven.
            EXPECT_TRUE(last.endsWith("校验失败的备份文件已改名为：" + FailedBackupPath(file)))
                << last.toStdString();
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(QFile::remove(FailedBackupPath(file)));
        }
        EXPECT_EQ(view->gaugeValues().last(), 100);
        QFile::remove(file);
    }
}

// Before replacing the database, the restore backs it up beside the chosen
// file and names that backup when done.
TEST_F(SqlProofTest, RestoreKeepsTheDatabaseItReplaces) {
    const QString chosen = runBackup();
    const QDateTime before = QDateTime::currentDateTime();
    runRestore(chosen);
    const QDateTime after = QDateTime::currentDateTime();

    QStringList safety = filesIn("bak").filter(QStringLiteral("还原前"));
    ASSERT_EQ(safety.size(), 1) << filesIn("bak").join(' ').toStdString();
    const QString stampBefore = before.toString("yyMMddHHmm");
    const QString stampAfter = after.toString("yyMMddHHmm");
    EXPECT_TRUE(safety[0] == "QV_Lodvik(还原前" + stampBefore + ").bak" ||
                safety[0] == "QV_Lodvik(还原前" + stampAfter + ").bak")
        << safety[0].toStdString();
    const QString safetyPath = drive.file("bak/") + safety[0];
    const QStringList texts = view->statusTexts();
    EXPECT_TRUE(
        NamesTheSet(texts.last(), "数据库还原成功", 1, "还原前的数据库已备份到：" + safetyPath))
        << texts.last().toStdString();
    EXPECT_TRUE(texts.contains("正在备份还原前的数据库..."));
    EXPECT_TRUE(texts.contains("正在校验还原前的备份..."));
    EXPECT_TRUE(texts.contains("还原进行中... 100%"));
    // The safety backup went out, and was read back, before the restore.
    const QStringList statements = standIn.statements();
    const qsizetype safetyAt = statements.indexOf("Backup Database \"QV_Lodvik\" To Disk =N'" +
                                                  safetyPath + "' WITH STATS = 10");
    const qsizetype verifyAt =
        statements.indexOf("RESTORE VERIFYONLY FROM DISK = N'" + safetyPath + "' WITH FILE = 1");
    const qsizetype restoreAt =
        statements.indexOf(QRegularExpression("^RESTORE DATABASE .*STATS = 10$"));
    EXPECT_GE(safetyAt, 0);
    EXPECT_GT(verifyAt, safetyAt);
    EXPECT_GT(restoreAt, verifyAt);
    EXPECT_TRUE(view->questions().isEmpty());
}

// From version 9 the safety backup carries page checksums and is read back
// with them; one that does not read back asks, as a failed one does.
TEST_F(SqlProofTest, SafetyBackupIsProvenWithChecksumsAndABadOneAsks) {
    standIn.setProductVersion("9.00.5000.00");
    const QString chosen = runBackup();
    standIn.failStatements("^RESTORE VERIFYONLY .*还原前", 3189,
                           "Damage to the backup set was detected.");
    runRestore(chosen, false);
    const QStringList safetyStatements = standIn.statementsContaining("还原前");
    ASSERT_EQ(safetyStatements.size(), 3);
    EXPECT_TRUE(safetyStatements[0].endsWith("' WITH STATS = 10, CHECKSUM"));
    EXPECT_TRUE(safetyStatements[2].endsWith("' WITH FILE = 1, CHECKSUM"));
    ASSERT_EQ(view->questions().size(), 1);
    EXPECT_TRUE(view->questions()[0].contains("Damage to the backup set was detected."));
    EXPECT_TRUE(standIn.statementsContaining("RESTORE DATABASE").isEmpty());
    EXPECT_TRUE(NamesTheSet(view->statusTexts().last(), "数据库未还原", 1,
                            "原因：还原前备份当前数据库失败："))
        << view->statusTexts().last().toStdString();
    EXPECT_TRUE(view->statusTexts().last().contains("Damage to the backup set was detected."));
}

// Two backups within one minute land in one file as sets 1 and 2: each is
// read back on its own set, and a restore from the file takes the newer one.
TEST_F(SqlProofTest, TwoBackupsInOneFileRestoreTheNewerSet) {
    const QString first =
        TwoBackupsInOneFile([&] { return runBackup(); }, [](const QString& f) { return f; });
    ASSERT_FALSE(first.isEmpty());
    const QStringList verifies = standIn.statementsContaining("RESTORE VERIFYONLY");
    EXPECT_EQ(verifies.mid(verifies.size() - 2),
              (QStringList{"RESTORE VERIFYONLY FROM DISK = N'" + first + "' WITH FILE = 1",
                           "RESTORE VERIFYONLY FROM DISK = N'" + first + "' WITH FILE = 2"}));
    runRestore(first);
    EXPECT_EQ(standIn.statementsContaining("RESTORE FILELISTONLY"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N'" + first + "' WITH FILE = 2"});
    EXPECT_EQ(standIn.statementsContaining("RESTORE DATABASE").size(), 1);
    EXPECT_TRUE(standIn.statementsContaining("RESTORE DATABASE")[0].contains(
        "' WITH FILE = 2, Replace, MOVE"));
    EXPECT_TRUE(NamesTheSet(view->statusTexts().last(), "数据库还原成功", 2))
        << view->statusTexts().last().toStdString();
}

// A set the person picked is restored, not the newest.
TEST_F(SqlProofTest, APickedSetIsRestored) {
    const QString file = runBackup();
    runBackup();
    view->answerWith(false);
    auto* worker =
        new RestoreWorker(view, "QV_Lodvik", drive.file("data/QV_Lodvik_Data.MDF"), file,
                          SqlServerLogin{standIn.dataSource(), standIn.user(), standIn.password()},
                          program.folder(), 1, "2026-12-13 02:30:15.000");
    program.write("log/backup.log", "");
    ASSERT_TRUE(startAndWaitUntilFreed(worker));
    EXPECT_TRUE(standIn.statementsContaining("RESTORE DATABASE")
                    .value(0)
                    .contains("' WITH FILE = 1, Replace, MOVE"));
    // Named as the history gave it, in the closing text and the log.
    const QString named = "数据库还原成功（第 1 份，2026-12-13 02:30）。";
    EXPECT_TRUE(view->statusTexts().last().startsWith(named + "还原前的数据库已备份到："))
        << view->statusTexts().last().toStdString();
    EXPECT_TRUE(program.read("log/backup.log").endsWith(toGb18030("\t" + named) + "\r\n"));
}

// A safety backup that fails asks; "No" leaves the database untouched, "Yes"
// restores without a way back and says nothing of one.
TEST_F(SqlProofTest, FailedSafetyBackupAsksAndNoLeavesTheDatabaseAlone) {
    const QString chosen = runBackup();
    standIn.failStatements(
        "还原前", 3201,
        "Cannot open backup device 'x'. Operating system error 5(Access is denied.).");
    program.write("log/backup.log", "");
    for (const bool answer : {false, true}) {
        SCOPED_TRACE(answer ? "yes" : "no");
        const qsizetype askedBefore = view->questions().size();
        const qsizetype sentBefore = standIn.statements().size();
        runRestore(chosen, answer);
        const QStringList questions = view->questions().mid(askedBefore);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].contains("Access is denied")) << questions[0].toStdString();
        const QStringList sent = standIn.statements().mid(sentBefore);
        const bool restored = !sent.filter(QRegularExpression("^RESTORE DATABASE")).isEmpty();
        EXPECT_EQ(restored, answer);
        const QString closing = view->statusTexts().last();
        const QString logged = fromGb18030(program.read("log/backup.log")).trimmed();
        if (answer) {
            EXPECT_TRUE(NamesTheSet(closing, "数据库还原成功", 1)) << closing.toStdString();
            // Nothing after: no way back was kept.
            EXPECT_TRUE(closing.endsWith("）。")) << closing.toStdString();
        } else {
            // Why nothing was restored, on the pane and in the log.
            const QString why = "原因：还原前备份当前数据库失败：";
            EXPECT_TRUE(NamesTheSet(closing, "数据库未还原", 1, why)) << closing.toStdString();
            EXPECT_TRUE(closing.contains("Access is denied")) << closing.toStdString();
            EXPECT_TRUE(logged.endsWith(closing)) << logged.toStdString();
        }
    }
    EXPECT_TRUE(filesIn("bak").filter(QStringLiteral("还原前")).isEmpty());
}

// A safety backup whose connection is lost midway ends the restore before
// it starts; the pane and the log say it was the backup before the restore
// that failed, and why.
TEST_F(SqlProofTest, ALostSafetyBackupSaysSoInThePaneAndTheLog) {
    const QString chosen = runBackup();
    standIn.dropBackupAfterPercent(20);
    program.write("log/backup.log", "");
    runRestore(chosen, true);
    EXPECT_TRUE(standIn.statementsContaining("RESTORE DATABASE").isEmpty());
    EXPECT_TRUE(view->questions().isEmpty());
    const QString closing = view->statusTexts().last();
    EXPECT_TRUE(NamesTheSet(closing, "数据库还原失败", 1,
                            "原因：还原前备份当前数据库失败：" + ConnectionLostText()))
        << closing.toStdString();
    const QString logged = fromGb18030(program.read("log/backup.log")).trimmed();
    EXPECT_TRUE(logged.endsWith("原因：还原前备份当前数据库失败：" + ConnectionLostText()))
        << logged.toStdString();
}
