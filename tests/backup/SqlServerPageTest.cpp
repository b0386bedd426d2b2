/*
 * Drives the main window's server backup and restore controls against a local TDS test server that
 * maps drive letters to temporary folders and records every statement it receives. Tests click
 * buttons, wait until the status pane shows an expected prefix, then check the statements sent and
 * the files left on the mapped disks. With realServerPickers set, the folder and file buttons open
 * real modal picker dialogs. WhenPickerOpens queues a callback that works the dialog from inside
 * its event loop. ServerParentFolder is checked on its own over drive, share and slash paths.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedDialogs.h"
#include "ServerBrowseDialog.h"
#include "SqlServerFileBrowser.h"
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
    ScriptedDialogs* dialogs = nullptr;
    // Held by pointer so the window is built only after the constructor has mapped the disk and
    // written MySet.ini.
    std::unique_ptr<SafrendoWindow> frm;

    SqlServerPage() {
        // C: is mapped and its data folder made before the window starts, so the restore test
        // finds the restored files under serverDisk's MSSQL/Data.
        server.mapDrive(u'C', serverDisk.path());
        QDir().mkpath(serverDisk.file("MSSQL/Data"));
        program.write("MySet.ini", StandInSettings(server));
        // The window shares ownership of the dialogs, and the raw pointer kept here lets tests
        // switch realServerPickers on after construction.
        auto scripted = std::make_shared<ScriptedDialogs>();
        dialogs = scripted.get();
        frm = std::make_unique<SafrendoWindow>(program.folder(), scripted);
    }
    QString status() const { return frm->statusPane->text(); }
    // Waits, within a bound, until the status pane shows a text beginning so.
    bool statusBecomes(const QString& start) {
        // qWaitFor keeps processing events, so queued status updates reach the pane until the
        // prefix appears or 60 seconds pass.
        return QTest::qWaitFor([&] { return status().startsWith(start); }, 60000);
    }
};

}  // namespace

TEST(SqlServerPageTest, BackupEndsWithTheFileWhereTheServerWroteIt) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    ASSERT_EQ(page.status(), QString::fromUtf16(u"准备就绪。"));
    TempFolder backupFolder;
    page.frm->sqlBackupFolderEdit->setText(backupFolder.path());
    page.frm->sqlBackupButton->click();

    // The written file's path is cut out of the closing status, between its fixed prefix and the
    // verified suffix.
    const QString closing = QString::fromUtf16(u"备份结束，备份文件保存在：");
    ASSERT_TRUE(page.statusBecomes(closing)) << page.status().toStdString();
    // The server read the backup back before the closing text.
    const QString verified = QString::fromUtf16(u"（已校验）");
    ASSERT_TRUE(page.status().endsWith(verified)) << page.status().toStdString();
    const QString file = page.status().mid(closing.size()).chopped(verified.size());
    EXPECT_TRUE(file.startsWith(backupFolder.path() + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    // A full gauge and a re-enabled button show the run finished rather than merely printing its
    // text.
    EXPECT_EQ(page.frm->sqlGauge->value(), 100);
    // Exactly one BACKUP statement is sent, naming the same path the status reported, with
    // progress requested every 10 percent.
    EXPECT_EQ(
        page.server.statementsContaining("Backup Database"),
        QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10"});
    EXPECT_TRUE(page.frm->sqlBackupButton->isEnabled());
}

TEST(SqlServerPageTest, RestoreReplacesTheDatabaseFromTheTrimmedFile) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    ASSERT_EQ(page.frm->dataFilePathEdit->text(), "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    page.program.write("log/backup.log", "");
    TempFolder saved;
    const QString backupFile = saved.file("QV_Lodvik(2406191530).bak");
    // The backup's two files point at D:\old, yet they are expected under C:'s data folder, so the
    // restore must place them there instead.
    TdsStandIn::writeBackupFile(backupFile, "QV_Lodvik",
                                {{"QV_Lodvik_Data", "D:\\old\\QV_Lodvik_Data.MDF", "D"},
                                 {"QV_Lodvik_Log", "D:\\old\\QV_Lodvik_Log.LDF", "L"}});
    // Blanks and a tab around the path must be trimmed; the FILELISTONLY and RESTORE statements
    // carry the bare path.
    page.frm->restoreFileEdit->setText("  " + backupFile + " \t");
    page.frm->sqlRestoreButton->click();

    // Checked before any event is processed, so the progress text must be set synchronously by the
    // click.
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    // The database it replaced was backed up first, beside the chosen file.
    // It names the set restored: the file's only one, which has no finish time.
    const QString kept =
        QString::fromUtf16(u"数据库还原成功（第 1 份）。还原前的数据库已备份到：");
    ASSERT_TRUE(page.status().startsWith(kept)) << page.status().toStdString();
    EXPECT_TRUE(QFileInfo(page.status().mid(kept.size())).isFile());
    EXPECT_TRUE(page.status()
                    .mid(kept.size())
                    .startsWith(saved.path() + QString::fromUtf16(u"/QV_Lodvik(还原前")));
    // A file with one set is restored as set 1.
    EXPECT_EQ(page.server.statementsContaining("FILELISTONLY"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N'" + backupFile + "' WITH FILE = 1"});
    const QStringList restore = page.server.statementsContaining("RESTORE DATABASE");
    ASSERT_EQ(restore.size(), 1);
    EXPECT_TRUE(restore[0].contains("'" + backupFile + "'")) << restore[0].toStdString();
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Data.MDF"));
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Log.LDF"));
    // The supervisor appends its line once it has shown the result.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !page.program.read("log/backup.log").isEmpty(); }, 30000));
    // The appended log line must not carry the server's password.
    EXPECT_FALSE(page.program.read("log/backup.log").contains(page.server.password().toUtf8()));
}

TEST(SqlServerPageTest, RestoreOfAFileThatIsNoBackupFails) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder saved;
    saved.write("not-a-backup.bak", "hello");
    page.frm->restoreFileEdit->setText(saved.file("not-a-backup.bak"));
    page.frm->sqlRestoreButton->click();
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    EXPECT_TRUE(page.status().startsWith(QString::fromUtf16(u"数据库还原失败。原因：")));
    // The reason is the server's own error text passed through, and failing to read the file stops
    // the restore before any RESTORE DATABASE.
    EXPECT_TRUE(page.status().contains("is incorrectly formed")) << page.status().toStdString();
    EXPECT_TRUE(page.server.statementsContaining("RESTORE DATABASE").isEmpty());
}

// Blanks are not an empty path: the restore starts, trims them away and the
// server is asked for the sets of an empty path, which it cannot open.
TEST(SqlServerPageTest, ARestorePathOfBlanksIsSentEmptyAndFails) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    page.frm->restoreFileEdit->setText(QStringLiteral("  \t "));
    page.frm->sqlRestoreButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    EXPECT_TRUE(page.status().startsWith(QString::fromUtf16(u"数据库还原失败。原因：Cannot open")))
        << page.status().toStdString();
    // Only a HEADERONLY with an empty path is sent; its error ends the run before any file list or
    // restore statement.
    EXPECT_EQ(page.server.statementsContaining("RESTORE"),
              QStringList{"RESTORE HEADERONLY FROM DISK = N''"});
}

TEST(SqlServerPageTest, EmptyPathsStartNothing) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    // Counted after start, since the window's login and start-up queries come first.
    const int sentAtStart = int(page.server.statements().size());
    page.frm->sqlBackupButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份路径不能为空！"));
    page.frm->sqlRestoreButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库恢复路径不能为空！"));
    EXPECT_EQ(page.server.statements().size(), sentAtStart);
    // Neither refused click may move the gauge from zero.
    EXPECT_EQ(page.frm->sqlGauge->value(), 0);
}

namespace {
// Works the server picker a button opens, once it is up: the dialog runs
// modally, so the test acts from the event loop while it waits.
void WhenPickerOpens(const std::function<void(ServerBrowseDialog&)>& act) {
    // The click blocks inside the dialog's exec(), so the callback is queued first and runs from
    // the dialog's event loop. It then waits up to 30 seconds for a modal widget to become active
    // before acting.
    QTimer::singleShot(0, [act] {
        QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 30000);
        auto* dialog = qobject_cast<ServerBrowseDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        act(*dialog);
    });
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

// Exact text match; null when absent so callers can assert on it.
QListWidgetItem* ItemNamed(QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? nullptr : found.first();
}
}  // namespace

// The folder button browses the server's own drives and folders, which this
// machine cannot see, starting at the server's default backup folder, and
// returns a path as the server sees it.
TEST(SqlServerPageTest, FolderPickerBrowsesTheServersDrivesAndFolders) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder dDrive;
    page.server.mapDrive('D', dDrive.path());
    QDir().mkpath(dDrive.file("Backup/nightly"));
    // A folder with a non-ASCII name checks that names travel to the server and back unchanged.
    QDir().mkpath(dDrive.file("备份"));
    dDrive.write("Backup/old.bak", "x");
    page.server.setDefaultBackupPath("D:\\Backup");
    page.dialogs->realServerPickers = true;
    QStringList shown;
    WhenPickerOpens([&](ServerBrowseDialog& dialog) {
        // Opens at the default folder: its sub-folders only, no files.
        shown << dialog.FPath->text() << Texts(dialog.FEntries).join('|');
        dialog.FUp->click();
        shown << Texts(dialog.FEntries).join('|');
        dialog.FUp->click();
        shown << Texts(dialog.FEntries).join('|');
        QListWidgetItem* drive = ItemNamed(dialog.FEntries, "D:\\");
        ASSERT_NE(drive, nullptr);
        // Emitting the signal stands in for a double-click. The drive is entered first, then the
        // folder named 备份, before OK returns the path as the server sees it.
        emit dialog.FEntries->itemDoubleClicked(drive);
        shown << Texts(dialog.FEntries).join('|');
        emit dialog.FEntries->itemDoubleClicked(ItemNamed(dialog.FEntries, "备份"));
        dialog.FOk->click();
    });
    page.frm->sqlBackupFolderButton->click();
    EXPECT_EQ(shown,
              (QStringList{"D:\\Backup", "nightly", "Backup|备份", "C:\\|D:\\", "Backup|备份"}));
    EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), QString::fromUtf16(u"D:\\备份"));
    // The first listing asked for is the default backup folder.
    EXPECT_EQ(page.server.statementsContaining("xp_dirtree").value(0),
              "EXEC master..xp_dirtree N'D:\\Backup', 1, 1");
    // The drives are asked for once in the whole session.
    EXPECT_EQ(page.server.statementsContaining("xp_fixeddrives").size(), 1);
}

// The default folder comes from the server's property from version 15 and
// from its registry before; the field's own folder goes first.
TEST(SqlServerPageTest, FolderPickerStartsAtTheFieldOrTheServersDefault) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder dDrive;
    page.server.mapDrive('D', dDrive.path());
    QDir().mkpath(dDrive.file("fromProperty"));
    QDir().mkpath(dDrive.file("typed"));
    page.server.setDefaultBackupPath("D:\\fromProperty");
    page.dialogs->realServerPickers = true;
    struct Case {
        const char* version;
        const char* field;
        const char* start;
        const char* asked;  // what the server was asked for the default, if anything
    };
    // Version 16 asks for the instance property and version 9 reads the registry; both yield
    // D:\fromProperty. A filled field is used as is and neither query is sent.
    const std::vector<Case> cases = {
        {"16.0.1000.6", "", "D:\\fromProperty", "InstanceDefaultBackupPath"},
        {"9.00.5000.00", "", "D:\\fromProperty", "xp_instance_regread"},
        {"16.0.1000.6", "D:\\typed", "D:\\typed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.field);
        page.server.setProductVersion(c.version);
        page.frm->sqlBackupFolderEdit->setText(QString::fromUtf8(c.field));
        // Statements are sliced from here because the same page and server serve all cases.
        const qsizetype before = page.server.statements().size();
        QString start;
        WhenPickerOpens([&](ServerBrowseDialog& dialog) {
            start = dialog.FPath->text();
            dialog.reject();
        });
        page.frm->sqlBackupFolderButton->click();
        EXPECT_EQ(start, QString::fromUtf8(c.start));
        const QStringList sent = page.server.statements().mid(before);
        EXPECT_EQ(!sent.filter("InstanceDefaultBackupPath").isEmpty(),
                  c.asked && QString::fromUtf8(c.asked) == "InstanceDefaultBackupPath");
        EXPECT_EQ(!sent.filter("xp_instance_regread").isEmpty(),
                  c.asked && QString::fromUtf8(c.asked) == "xp_instance_regread");
        // Rejecting the dialog must leave the field as it was.
        EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), QString::fromUtf8(c.field));
    }
}

// The restore picker lists the server's backup history, newest first; a row
// chosen there restores that set of that file.
TEST(SqlServerPageTest, RestorePickerListsTheHistoryNewestFirstAndRestoresThePickedSet) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    // Short progress steps let three backups finish quickly.
    page.server.setProgressStepMs(1);
    TempFolder dDrive;
    page.server.mapDrive('D', dDrive.path());
    QDir().mkpath(dDrive.file("bak"));
    // Three backups into one folder the window cannot see.
    QStringList files;
    for (int run = 0; run < 3; ++run) {
        page.frm->sqlBackupFolderEdit->setText("D:\\bak");
        page.frm->sqlBackupButton->click();
        ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"备份结束，备份文件保存在：")));
        ASSERT_TRUE(page.status().endsWith(QString::fromUtf16(u"（已校验）")));
        // Each backup's VERIFYONLY statement names its file and set, which later identify the
        // history rows.
        files << page.server.statementsContaining("RESTORE VERIFYONLY").last();
        // Cleared so the next wait matches the next run's closing text, not the previous one still
        // showing.
        page.frm->statusPane->setText(QString());
    }
    page.dialogs->realServerPickers = true;
    QStringList history;
    QStringList entries;
    WhenPickerOpens([&](ServerBrowseDialog& dialog) {
        history = Texts(dialog.FHistory);
        entries = Texts(dialog.FEntries);
        // The oldest backup: the last row.
        dialog.FHistory->setCurrentRow(dialog.FHistory->count() - 1);
        // setCurrentRow does not emit itemClicked, so the click signal is sent as the list would
        // send it.
        emit dialog.FHistory->itemClicked(dialog.FHistory->item(dialog.FHistory->count() - 1));
        dialog.FOk->click();
    });
    page.frm->restoreFileButton->click();
    ASSERT_EQ(history.size(), 3);
    // Newest first: each row names the file and set the server read back
    // after each backup, in the reverse order of the backups.
    static const QRegularExpression verified(
        "^RESTORE VERIFYONLY FROM DISK = N'(.*)' WITH FILE = (\\d+)$");
    for (int row = 0; row < 3; ++row) {
        // Row 0 pairs with files[2], the last backup made, so the history must be listed newest
        // first.
        const QRegularExpressionMatch match = verified.match(files[2 - row]);
        ASSERT_TRUE(match.hasMatch()) << files[2 - row].toStdString();
        EXPECT_TRUE(history[row].contains(match.captured(1)) &&
                    history[row].endsWith(QString::fromUtf16(u"（第 ") + match.captured(2) +
                                          QString::fromUtf16(u" 份）")))
            << history[row].toStdString();
    }
    const QString chosen = page.frm->restoreFileEdit->text();
    EXPECT_TRUE(chosen.startsWith("D:\\bak\\QV_Lodvik(")) << chosen.toStdString();
    EXPECT_TRUE(history.last().contains(chosen));
    // Every entry the picker listed in its file pane must be a .bak file.
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const QString& e) {
        return e.endsWith(".bak");
    })) << entries.join('|').toStdString();

    page.frm->sqlRestoreButton->click();
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    // files[0] is the first backup, the one picked from the last row, so its set number must
    // appear in the FILELISTONLY statement.
    const QString pickedSet = verified.match(files[0]).captured(2);
    EXPECT_EQ(page.server.statementsContaining("RESTORE FILELISTONLY").last(),
              "RESTORE FILELISTONLY FROM DISK =N'" + chosen + "' WITH FILE = " + pickedSet);
}

// A login without the right to run the procedures: the dialog says so and
// the path typed into it is taken.
TEST(SqlServerPageTest, RefusedProceduresLeaveThePathToBeTyped) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    // backupset is refused as well, so the restore picker's history stays empty too.
    page.server.refuseProcedures(
        {"xp_fixeddrives", "xp_dirtree", "xp_instance_regread", "backupset"});
    page.dialogs->realServerPickers = true;
    for (QPushButton* button : {page.frm->sqlBackupFolderButton, page.frm->restoreFileButton}) {
        SCOPED_TRACE(button->objectName().toStdString());
        QString notice;
        WhenPickerOpens([&](ServerBrowseDialog& dialog) {
            notice = dialog.FNotice->text();
            EXPECT_EQ(dialog.FEntries->count(), 0);
            // The folder picker may have no history list, so that list is checked only when
            // present.
            if (dialog.FHistory) EXPECT_EQ(dialog.FHistory->count(), 0);
            // The typed share path must come back unchanged into each field, the folder field
            // included.
            dialog.FPath->setText("\\\\nas\\bak\\typed.bak");
            dialog.FOk->click();
        });
        button->click();
        EXPECT_TRUE(notice.contains("The EXECUTE permission was denied on the object 'xp_"))
            << notice.toStdString();
        EXPECT_TRUE(notice.contains(QString::fromUtf16(u"请直接输入服务器上的路径。")));
    }
    EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), "\\\\nas\\bak\\typed.bak");
    EXPECT_EQ(page.frm->restoreFileEdit->text(), "\\\\nas\\bak\\typed.bak");
}

// A parent keeps its trailing separator, and a trailing separator on the input is ignored:
// "D:\bak\sub\" gives "D:\bak\". A drive root, a bare drive, a share root, the slash root and an
// empty string have no parent and give an empty string.
TEST(ServerParentFolderTest, StopsAtADriveOrAShare) {
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"D:\\bak\\sub", "D:\\bak\\"},
        {"D:\\bak\\sub\\", "D:\\bak\\"},
        {"D:\\bak", "D:\\"},
        {"D:\\", ""},
        {"D:", ""},
        {"\\\\srv\\share\\bak", "\\\\srv\\share\\"},
        {"\\\\srv\\share", ""},
        {"\\\\srv\\share\\", ""},
        {"/var/opt/mssql", "/var/opt/"},
        {"/var", "/"},
        {"/", ""},
        {"", ""},
    };
    for (const auto& [folder, parent] : cases)
        EXPECT_EQ(ServerParentFolder(QString::fromUtf8(folder)), QString::fromUtf8(parent))
            << folder;
}
