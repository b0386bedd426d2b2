#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "Main.h"
#include "QtPrinters.h"
#include "ScriptedDialogs.h"
#include "StandInSettings.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

// A program folder whose MySet.ini points at a running stand-in, and the
// window started on it.
struct SqlServerPage {
    TdsStandIn server;
    TempFolder program;
    TempFolder serverDisk;  // the stand-in's drive C:
    std::unique_ptr<TMainFrm> frm;

    SqlServerPage() {
        server.mapDrive(u'C', serverDisk.path());
        QDir().mkpath(serverDisk.file("MSSQL/Data"));
        program.write("MySet.ini", StandInSettings(server));
        frm = std::make_unique<TMainFrm>(program.folder(), std::make_unique<ScriptedDialogs>());
    }
    QString status() const { return frm->RzStatusPane1->text(); }
    // Waits, within a bound, until the status pane shows a text beginning so.
    bool statusBecomes(const QString& start) {
        return QTest::qWaitFor([&] { return status().startsWith(start); }, 60000);
    }
};

}  // namespace

TEST(SqlServerPageTest, BackupEndsWithTheFileWhereTheServerWroteIt) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    ASSERT_EQ(page.status(), QString::fromUtf16(u"准备就绪。"));
    TempFolder backupFolder;
    page.frm->RzEdit5->setText(backupFolder.path());
    page.frm->RzBitBtn3->click();

    const QString closing = QString::fromUtf16(u"备份结束，备份文件保存在：");
    ASSERT_TRUE(page.statusBecomes(closing)) << page.status().toStdString();
    // The server read the backup back before the closing text.
    const QString verified = QString::fromUtf16(u"（已校验）");
    ASSERT_TRUE(page.status().endsWith(verified)) << page.status().toStdString();
    const QString file = page.status().mid(closing.size()).chopped(verified.size());
    EXPECT_TRUE(file.startsWith(backupFolder.path() + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(page.frm->GaugeShow->value(), 100);
    EXPECT_EQ(
        page.server.statementsContaining("Backup Database"),
        QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10"});
    EXPECT_TRUE(page.frm->RzBitBtn3->isEnabled());
}

TEST(SqlServerPageTest, RestoreReplacesTheDatabaseFromTheTrimmedFile) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    ASSERT_EQ(page.frm->RzEdit7->text(), "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    page.program.write("log/backup.log", "");
    TempFolder saved;
    const QString backupFile = saved.file("QV_Lodvik(2406191530).bak");
    TdsStandIn::writeBackupFile(backupFile, "QV_Lodvik",
                                {{"QV_Lodvik_Data", "D:\\old\\QV_Lodvik_Data.MDF", "D"},
                                 {"QV_Lodvik_Log", "D:\\old\\QV_Lodvik_Log.LDF", "L"}});
    page.frm->RzEdit8->setText("  " + backupFile + " \t");
    page.frm->RzBitBtn4->click();

    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    // The database it replaced was backed up first, beside the chosen file.
    const QString kept = QString::fromUtf16(u"数据库还原成功。还原前的数据库已备份到：");
    ASSERT_TRUE(page.status().startsWith(kept)) << page.status().toStdString();
    EXPECT_TRUE(QFileInfo(page.status().mid(kept.size())).isFile());
    EXPECT_TRUE(page.status()
                    .mid(kept.size())
                    .startsWith(saved.path() + QString::fromUtf16(u"/QV_Lodvik(还原前")));
    EXPECT_EQ(page.server.statementsContaining("FILELISTONLY"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N'" + backupFile + "'"});
    const QStringList restore = page.server.statementsContaining("RESTORE DATABASE");
    ASSERT_EQ(restore.size(), 1);
    EXPECT_TRUE(restore[0].contains("'" + backupFile + "'")) << restore[0].toStdString();
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Data.MDF"));
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Log.LDF"));
    // The supervisor appends its line once it has shown the result.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !page.program.read("log/backup.log").isEmpty(); }, 30000));
    EXPECT_FALSE(page.program.read("log/backup.log").contains(page.server.password().toUtf8()));
}

TEST(SqlServerPageTest, RestoreOfAFileThatIsNoBackupFails) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder saved;
    saved.write("not-a-backup.bak", "hello");
    page.frm->RzEdit8->setText(saved.file("not-a-backup.bak"));
    page.frm->RzBitBtn4->click();
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库还原失败。"));
    EXPECT_TRUE(page.server.statementsContaining("RESTORE DATABASE").isEmpty());
}

// Blanks are not an empty path: the restore starts, trims them away and the
// server is asked for the file list of an empty path, which it cannot open.
TEST(SqlServerPageTest, ARestorePathOfBlanksIsSentEmptyAndFails) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    page.frm->RzEdit8->setText(QStringLiteral("  \t "));
    page.frm->RzBitBtn4->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库还原失败。"));
    EXPECT_EQ(page.server.statementsContaining("RESTORE"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N''"});
}

TEST(SqlServerPageTest, EmptyPathsStartNothing) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    const int sentAtStart = int(page.server.statements().size());
    page.frm->RzBitBtn3->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份路径不能为空！"));
    page.frm->RzBitBtn4->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库恢复路径不能为空！"));
    EXPECT_EQ(page.server.statements().size(), sentAtStart);
    EXPECT_EQ(page.frm->GaugeShow->value(), 0);
}
