// The window's second copy after a proven backup: its progress in the page's
// gauge, its end after the backup's own text in the status pane.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "FolderLook.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "StandInSettings.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

// The window on a program folder whose MySet.ini holds settings, the gauge's
// values recorded as they come.
struct WindowWithSecondCopy {
    TempFolder program;
    TempFolder backups;
    std::unique_ptr<SafrendoWindow> frm;
    std::vector<int> gaugeSteps;

    WindowWithSecondCopy(const QByteArray& settings, QProgressBar* SafrendoWindow::*gauge) {
        program.write("MySet.ini", settings);
        program.write("database/QV_Lodvik.dat", patternBytes(6 << 20, 5));
        frm = std::make_unique<SafrendoWindow>(program.folder(),
                                               std::make_shared<ScriptedSafrendoDialogs>());
        QObject::connect(frm.get()->*gauge, &QProgressBar::valueChanged,
                         [this](int value) { gaugeSteps.push_back(value); });
    }

    // Clicks and waits, within a bound, for the second copy's end.
    void backUp(QPushButton* button) {
        QSignalSpy ended(frm.get(), &SafrendoWindow::secondCopyEnded);
        button->click();
        ASSERT_TRUE(ended.wait(60000)) << frm->statusPane->text().toStdString();
        EXPECT_FALSE(frm->secondCopyRunning());
    }
    QString status() const { return frm->statusPane->text(); }
};

}  // namespace

// An Access backup is copied to the folder target once proven: the gauge runs
// again from 0 to 100, and the pane keeps the backup's text above the copy's.
TEST(SecondCopyWindowTest, AnAccessBackupIsCopiedAndProvenOnTheTarget) {
    TempFolder target;
    WindowWithSecondCopy window(
        "[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nSecondCopy=" + target.path().toUtf8() + "\r\n",
        &SafrendoWindow::accessProgressBar);
    window.frm->accessBackupFolderEdit->setText(window.backups.path());
    window.backUp(window.frm->accessBackupButton);

    const QStringList made = FilesIn(window.backups.path());
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(FilesIn(target.path()), made);
    EXPECT_TRUE(target.read(made[0]) == window.backups.read(made[0]));
    EXPECT_EQ(window.status(), QStringLiteral("数据库备份成功！（已校验）\n第二份备份已保存并校验：") +
                                   target.file(made[0]));
    // The backup's ten steps, then the copy's own run from 0 to 100.
    const auto copyStart = std::find(window.gaugeSteps.begin() + 1, window.gaugeSteps.end(), 0);
    ASSERT_NE(copyStart, window.gaugeSteps.end()) << ::testing::PrintToString(window.gaugeSteps);
    EXPECT_TRUE(std::is_sorted(copyStart, window.gaugeSteps.end()));
    EXPECT_EQ(window.gaugeSteps.back(), 100);
    EXPECT_GT(window.gaugeSteps.end() - copyStart, 2);
}

// A copy that fails says why after the backup's text; the backup stays.
TEST(SecondCopyWindowTest, AFailedCopySaysWhyAndTheBackupStays) {
    WindowWithSecondCopy window(
        "[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nSecondCopy=sftp://backup@127.0.0.1:9/srv/dormivo\r\n",
        &SafrendoWindow::accessProgressBar);
    window.frm->accessBackupFolderEdit->setText(window.backups.path());
    window.backUp(window.frm->accessBackupButton);

    EXPECT_EQ(FilesIn(window.backups.path()).size(), 1);
    EXPECT_TRUE(window.status().startsWith(
        QStringLiteral("数据库备份成功！（已校验）\n第二份备份失败：")))
        << window.status().toStdString();
    EXPECT_TRUE(window.status().contains(QStringLiteral("127.0.0.1")))
        << window.status().toStdString();
    EXPECT_TRUE(window.status().endsWith(QStringLiteral("（备份本身已保存并校验）")));
}

// A SQL Server backup written where this machine reads it (a server on this
// machine) is copied the same way, its progress in the SQL Server page's gauge.
TEST(SecondCopyWindowTest, ASqlServerBackupIsCopiedFromTheServersFolder) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    TempFolder target;
    WindowWithSecondCopy window(
        StandInSettings(server, "[DBBak]\r\nSecondCopy=" + target.path().toUtf8() + "\r\n"),
        &SafrendoWindow::sqlGauge);
    window.frm->sqlBackupFolderEdit->setText(window.backups.path());
    window.backUp(window.frm->sqlBackupButton);

    const QStringList made = FilesIn(window.backups.path());
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(FilesIn(target.path()), made);
    EXPECT_TRUE(target.read(made[0]) == window.backups.read(made[0]));
    EXPECT_TRUE(window.status().endsWith(QStringLiteral("\n第二份备份已保存并校验：") +
                                         target.file(made[0])))
        << window.status().toStdString();
    EXPECT_EQ(window.frm->sqlGauge->value(), 100);
}
