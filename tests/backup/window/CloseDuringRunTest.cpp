// Closing the window while a SQL Server backup or restore runs: the window
// asks first; "No" lets the run go on to its end, "Yes" cancels the statement
// on the server and the window closes only once the worker has ended, within
// the bound.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "StandInSettings.h"
#include "Gb18030.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

constexpr int kCloseBoundMs = 5000;

enum class Run { Backup, Restore };

struct CloseCase {
    const char* name;
    Run run;
    bool answerYes;
    // The restore's statement the server holds back while the window closes.
    const char* heldStatement = "RESTORE DATABASE";
};

void PrintTo(const CloseCase& c, std::ostream* out) {
    *out << c.name;
}

class CloseDuringRunTest : public ::testing::TestWithParam<CloseCase> {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server.isRunning());
        server.mapDrive(u'C', serverDisk.path());
        QDir().mkpath(serverDisk.file("MSSQL/Data"));
        program.write("MySet.ini", StandInSettings(server));
        program.write("log/backup.log", "");
        auto scripted = std::make_unique<ScriptedSafrendoDialogs>();
        dialogs = scripted.get();
        SqlWaits waits;
        waits.closeWaitMs = kCloseBoundMs;
        frm =
            std::make_unique<SafrendoWindow>(program.folder(), std::move(scripted), nullptr, waits);
        frm->show();
    }
    QString status() const { return frm->statusPane->text(); }
    bool statusBecomes(const QString& start, int timeoutMs = 30000) {
        return QTest::qWaitFor([&] { return status().startsWith(start); }, timeoutMs);
    }
    // Starts the run and waits until its long statement is at the server.
    void startRun() {
        if (GetParam().run == Run::Backup) {
            // Ten progress steps of 400 ms: long enough to close meanwhile.
            server.setProgressStepMs(400);
            frm->sqlBackupFolderEdit->setText(backupFolder.path());
            frm->sqlBackupButton->click();
        } else {
            TdsStandIn::writeBackupFile(backupFolder.file("QV_Lodvik.bak"), "QV_Lodvik",
                                        {{"QV_Lodvik_Data", "D:\\old\\QV_Lodvik_Data.MDF", "D"},
                                         {"QV_Lodvik_Log", "D:\\old\\QV_Lodvik_Log.LDF", "L"}});
            server.delayStatements(QStringLiteral("^") + GetParam().heldStatement, 4000);
            frm->restoreFileEdit->setText(backupFolder.file("QV_Lodvik.bak"));
            frm->sqlRestoreButton->click();
        }
        const QString statement = GetParam().run == Run::Backup
                                      ? QStringLiteral("Backup Database")
                                      : QString::fromUtf8(GetParam().heldStatement);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return !server.statementsContaining(statement).isEmpty(); }, 30000));
        ASSERT_TRUE(frm->sqlWorkRunning());
    }
    bool serverWroteItsFiles() const {
        if (GetParam().run == Run::Restore)
            return serverDisk.exists("MSSQL/Data/QV_Lodvik_Data.MDF");
        return !QDir(backupFolder.path()).entryList({"QV_Lodvik(*).bak"}).isEmpty();
    }

    TdsStandIn server;
    TempFolder program;
    TempFolder serverDisk;
    TempFolder backupFolder;
    ScriptedSafrendoDialogs* dialogs = nullptr;
    std::unique_ptr<SafrendoWindow> frm;
};

TEST_P(CloseDuringRunTest, AsksFirstAndCancelsOnlyOnYes) {
    const CloseCase& c = GetParam();
    startRun();
    dialogs->confirmAnswers = {c.answerYes};
    QElapsedTimer clock;
    clock.start();
    const bool closed = frm->close();

    ASSERT_EQ(dialogs->questions.size(), 1u);
    const QString what = c.run == Run::Backup ? "备份" : "还原";
    EXPECT_EQ(dialogs->questions[0].text, what + "正在进行，关闭窗口将中止操作。确定要关闭吗？");
    // Enter keeps a restore running: cutting it short can leave the
    // database unusable.
    EXPECT_EQ(dialogs->questions[0].defaultYes, c.run == Run::Backup);
    if (c.answerYes) {
        EXPECT_TRUE(closed);
        EXPECT_FALSE(frm->isVisible());
        EXPECT_LT(clock.elapsed(), kCloseBoundMs);
        EXPECT_FALSE(frm->sqlWorkRunning());
        EXPECT_FALSE(serverWroteItsFiles());
        if (c.run == Run::Restore) {
            // The cancelled restore is logged as the failure it is.
            EXPECT_TRUE(fromGb18030(program.read("log/backup.log")).contains("数据库还原失败"));
        }
    } else {
        EXPECT_FALSE(closed);
        EXPECT_TRUE(frm->isVisible());
        ASSERT_TRUE(statusBecomes(c.run == Run::Backup ? "备份结束" : "数据库还原成功"))
            << status().toStdString();
        EXPECT_TRUE(serverWroteItsFiles());
        // With nothing running any more, a close asks nothing.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !frm->sqlWorkRunning(); }, 10000));
        EXPECT_TRUE(frm->close());
        EXPECT_EQ(dialogs->questions.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CloseDuringRunTest,
    ::testing::Values(CloseCase{"BackupNo", Run::Backup, false},
                      CloseCase{"BackupYes", Run::Backup, true},
                      CloseCase{"RestoreNo", Run::Restore, false},
                      CloseCase{"RestoreYes", Run::Restore, true},
                      // The listings before the restore are on the
                      // cancel too.
                      CloseCase{"HeaderListYes", Run::Restore, true, "RESTORE HEADERONLY"},
                      CloseCase{"FileListYes", Run::Restore, true, "RESTORE FILELISTONLY"}),
    [](const auto& info) { return std::string(info.param.name); });

// A window destroyed while a backup runs, without a close, still waits for
// its worker: nothing of it runs on once the window is gone.
TEST(CloseDuringRunWindowTest, AWindowGoingAwayCancelsAndWaitsForItsWorkers) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(400);
    TempFolder program;
    TempFolder backupFolder;
    program.write("MySet.ini", StandInSettings(server));
    auto frm =
        std::make_unique<SafrendoWindow>(program.folder(), std::make_unique<ScriptedSafrendoDialogs>());
    frm->sqlBackupFolderEdit->setText(backupFolder.path());
    frm->sqlBackupButton->click();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !server.statementsContaining("Backup Database").isEmpty(); }, 30000));
    QPointer<QProgressBar> gauge(frm->sqlGauge);
    QElapsedTimer clock;
    clock.start();
    frm.reset();
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_TRUE(gauge.isNull());
    EXPECT_TRUE(QDir(backupFolder.path()).entryList({"*.bak"}).isEmpty());
}

}  // namespace
