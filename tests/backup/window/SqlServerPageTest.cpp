#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "BackgroundServerFileBrowser.h"
#include "BackupCatalogue.h"
#include "Gb18030.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "SettingsFile.h"
#include "ServerBrowseDialog.h"
#include "SqlServerFileBrowser.h"
#include "StandInSettings.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TwoBackupsInOneFile.h"

namespace {

// A program folder whose MySet.ini points at a running stand-in, and the
// window started on it.
struct SqlServerPage {
    TdsStandIn server;
    TempFolder program;
    TempFolder serverDisk;  // the stand-in's drive C:
    ScriptedSafrendoDialogs* dialogs = nullptr;
    std::unique_ptr<SafrendoWindow> frm;

    explicit SqlServerPage(SqlWaits waits = {}) {
        server.mapDrive(u'C', serverDisk.path());
        QDir().mkpath(serverDisk.file("MSSQL/Data"));
        program.write("MySet.ini", StandInSettings(server));
        auto scripted = std::make_shared<ScriptedSafrendoDialogs>();
        dialogs = scripted.get();
        frm = std::make_unique<SafrendoWindow>(program.folder(), scripted, nullptr, waits);
    }
    QString status() const { return frm->statusPane->text(); }
    // Waits, within a bound, until the status pane shows a text beginning so.
    bool statusBecomes(const QString& start) {
        return QTest::qWaitFor([&] { return status().startsWith(start); }, 60000);
    }
    // Backs up into the server's folder with the window; the file as the
    // server names it.
    QString backUp(const QString& folder) {
        const QString closing = QString::fromUtf16(u"备份结束，备份文件保存在：");
        const QString verified = QString::fromUtf16(u"（已校验）");
        frm->statusPane->setText(QString());
        frm->sqlBackupFolderEdit->setText(folder);
        frm->sqlBackupButton->click();
        if (!statusBecomes(closing) || !status().endsWith(verified)) return QString();
        return status().mid(closing.size()).chopped(verified.size());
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

    const QString closing = QString::fromUtf16(u"备份结束，备份文件保存在：");
    ASSERT_TRUE(page.statusBecomes(closing)) << page.status().toStdString();
    // The server read the backup back before the closing text.
    const QString verified = QString::fromUtf16(u"（已校验）");
    ASSERT_TRUE(page.status().endsWith(verified)) << page.status().toStdString();
    const QString file = page.status().mid(closing.size()).chopped(verified.size());
    EXPECT_TRUE(file.startsWith(backupFolder.path() + "/QV_Lodvik(")) << file.toStdString();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(page.frm->sqlGauge->value(), 100);
    EXPECT_EQ(
        page.server.statementsContaining("Backup Database"),
        QStringList{"Backup Database \"QV_Lodvik\" To Disk =N'" + file + "' WITH STATS = 10"});
    EXPECT_TRUE(page.frm->sqlBackupButton->isEnabled());
    // The folder is saved as the backup starts, beside the login, for the
    // nightly run and a window that is never closed.
    const SettingsFile settings(page.program.file("MySet.ini"));
    EXPECT_EQ(settings.readText("DBBak", "SQLBakPath", "<missing>"), backupFolder.path());
    EXPECT_EQ(settings.readText("QV_DBSET", "QV_UN", ""), page.server.user());
}

TEST(SqlServerPageTest, RestoreReplacesTheDatabaseFromTheTrimmedFile) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    ASSERT_EQ(page.frm->dataFilePathEdit->text(), "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    page.program.write("log/backup.log", "");
    TempFolder saved;
    const QString backupFile = saved.file("QV_Lodvik(2406191530).bak");
    TdsStandIn::writeBackupFile(backupFile, "QV_Lodvik",
                                {{"QV_Lodvik_Data", "D:\\old\\QV_Lodvik_Data.MDF", "D"},
                                 {"QV_Lodvik_Log", "D:\\old\\QV_Lodvik_Log.LDF", "L"}});
    page.frm->restoreFileEdit->setText("  " + backupFile + " \t");
    page.frm->sqlRestoreButton->click();

    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    // The database it replaced was backed up first, beside the chosen file.
    // It names the set restored: the file's only one, which has no finish time.
    const QString kept = QString::fromUtf16(u"数据库还原成功（第 1 份）。还原前的数据库已备份到：");
    ASSERT_TRUE(page.status().startsWith(kept)) << page.status().toStdString();
    EXPECT_TRUE(QFileInfo(page.status().mid(kept.size())).isFile());
    EXPECT_TRUE(page.status()
                    .mid(kept.size())
                    .startsWith(saved.path() + QString::fromUtf16(u"/QV_Lodvik(还原前")));
    EXPECT_EQ(page.server.statementsContaining("FILELISTONLY"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N'" + backupFile + "' WITH FILE = 1"});
    const QStringList restore = page.server.statementsContaining("RESTORE DATABASE");
    ASSERT_EQ(restore.size(), 1);
    EXPECT_TRUE(restore[0].contains("'" + backupFile + "'")) << restore[0].toStdString();
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Data.MDF"));
    EXPECT_TRUE(page.serverDisk.exists("MSSQL/Data/QV_Lodvik_Log.LDF"));
    // The worker appends its line once it has shown the result.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !page.program.read("log/backup.log").isEmpty(); }, 30000));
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
    EXPECT_EQ(page.server.statementsContaining("RESTORE"),
              QStringList{"RESTORE HEADERONLY FROM DISK = N''"});
}

TEST(SqlServerPageTest, EmptyPathsStartNothing) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    const int sentAtStart = int(page.server.statements().size());
    page.frm->sqlBackupButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份路径不能为空！"));
    page.frm->sqlRestoreButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库恢复路径不能为空！"));
    EXPECT_EQ(page.server.statements().size(), sentAtStart);
    EXPECT_EQ(page.frm->sqlGauge->value(), 0);
}

namespace {
// Works the server picker a button opens, once it is up: the dialog runs
// modally, so the test acts from the event loop while it waits.
// The picker is looked for from a timer rather than waited for, as its
// questions turn the event loop while it is being built.
void WhenPickerOpens(const std::function<void(ServerBrowseDialog&)>& act) {
    auto* look = new QTimer;
    QObject::connect(look, &QTimer::timeout, [look, act] {
        auto* dialog = qobject_cast<ServerBrowseDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        look->stop();
        look->deleteLater();
        act(*dialog);
    });
    look->start(10);
}

QStringList Texts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
}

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
        emit dialog.FEntries->itemDoubleClicked(drive);
        shown << Texts(dialog.FEntries).join('|');
        emit dialog.FEntries->itemDoubleClicked(ItemNamed(dialog.FEntries, "备份"));
        dialog.FOk->click();
    });
    page.frm->sqlBackupFolderButton->click();
    EXPECT_EQ(shown,
              (QStringList{"D:\\Backup", "nightly", "Backup|备份", "C:\\|D:\\", "Backup|备份"}));
    EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), QString::fromUtf16(u"D:\\备份"));
    EXPECT_EQ(page.server.statementsContaining("xp_dirtree").value(0),
              "EXEC master..xp_dirtree N'D:\\Backup', 1, 1");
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
    const std::vector<Case> cases = {
        {"16.0.1000.6", "", "D:\\fromProperty", "InstanceDefaultBackupPath"},
        {"9.00.5000.00", "", "D:\\fromProperty", "xp_instance_regread"},
        {"16.0.1000.6", "D:\\typed", "D:\\typed", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.field);
        page.server.setProductVersion(c.version);
        page.frm->sqlBackupFolderEdit->setText(QString::fromUtf8(c.field));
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
        EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), QString::fromUtf8(c.field));
    }
}

// The restore picker lists the server's backup history, newest first; a row
// chosen there restores that set of that file.
TEST(SqlServerPageTest, RestorePickerListsTheHistoryNewestFirstAndRestoresThePickedSet) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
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
        files << page.server.statementsContaining("RESTORE VERIFYONLY").last();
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
    EXPECT_TRUE(std::all_of(entries.begin(), entries.end(), [](const QString& e) {
        return e.endsWith(".bak");
    })) << entries.join('|').toStdString();

    page.frm->sqlRestoreButton->click();
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    const QString pickedSet = verified.match(files[0]).captured(2);
    EXPECT_EQ(page.server.statementsContaining("RESTORE FILELISTONLY").last(),
              "RESTORE FILELISTONLY FROM DISK =N'" + chosen + "' WITH FILE = " + pickedSet);
}

// A login without the right to run the procedures: the dialog says first,
// in Chinese, what it could not list and that the path can be typed, then
// the server's words, all of it on show (wrapped, and scrolling when long),
// and the path typed into it is taken.
TEST(SqlServerPageTest, RefusedProceduresLeaveThePathToBeTyped) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    page.server.refuseProcedures(
        {"xp_fixeddrives", "xp_dirtree", "xp_instance_regread", "backupset"});
    page.dialogs->realServerPickers = true;
    const struct {
        QPushButton* button;
        QString first;        // the notice's first line
        QStringList refused;  // the objects the server's words name
    } cases[] = {
        {page.frm->sqlBackupFolderButton,
         QString::fromUtf16(u"服务器不允许列出默认备份文件夹和驱动器，请直接输入服务器上的路径。"),
         {"xp_instance_regread", "xp_fixeddrives"}},
        {page.frm->restoreFileButton,
         QString::fromUtf16(
             u"服务器不允许列出默认备份文件夹、驱动器和备份记录，请直接输入服务器上的路径。"),
         {"xp_instance_regread", "xp_fixeddrives", "backupset"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->objectName().toStdString());
        QString notice;
        bool wraps = false;
        bool scrolls = false;
        WhenPickerOpens([&](ServerBrowseDialog& dialog) {
            notice = dialog.FNotice->text();
            wraps = dialog.FNotice->wordWrap();
            scrolls = dialog.FNoticeArea->widget() == dialog.FNotice &&
                      dialog.FNoticeArea->widgetResizable();
            EXPECT_EQ(dialog.FEntries->count(), 0);
            if (dialog.FHistory) EXPECT_EQ(dialog.FHistory->count(), 0);
            dialog.FPath->setText("\\\\nas\\bak\\typed.bak");
            dialog.FOk->click();
        });
        c.button->click();
        const QStringList lines = notice.split('\n');
        EXPECT_EQ(lines.value(0), c.first) << notice.toStdString();
        ASSERT_EQ(lines.size(), c.refused.size() + 1) << notice.toStdString();
        for (int i = 0; i < c.refused.size(); ++i) {
            EXPECT_TRUE(lines[i + 1].startsWith(QString::fromUtf16(u"服务器拒绝列出：The ")));
            EXPECT_TRUE(
                lines[i + 1].contains("permission was denied on the object '" + c.refused[i] + "'"))
                << lines[i + 1].toStdString();
        }
        EXPECT_TRUE(wraps);
        EXPECT_TRUE(scrolls);
    }
    EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), "\\\\nas\\bak\\typed.bak");
    EXPECT_EQ(page.frm->restoreFileEdit->text(), "\\\\nas\\bak\\typed.bak");
}

// A server that does not answer a listing within the bound is called silent,
// not refusing, and is not asked again while the picker is open.
TEST(SqlServerPageTest, ASilentListingIsCalledASilence) {
    SqlWaits waits;
    waits.pickerListingSeconds = 1;
    SqlServerPage page(waits);
    ASSERT_TRUE(page.server.isRunning());
    page.server.setDefaultBackupPath("C:\\MSSQL");
    page.server.delayStatements("backupset", 20000);
    page.dialogs->realServerPickers = true;
    QString notice;
    WhenPickerOpens([&](ServerBrowseDialog& dialog) {
        notice = dialog.FNotice->text();
        dialog.reject();
    });
    page.frm->restoreFileButton->click();
    EXPECT_EQ(notice, QString::fromUtf16(
                          u"服务器 1 秒没有应答，未能列出备份记录，请直接输入服务器上的路径。"));
}

// The picker's questions go to the server off the window's thread: against a
// server that says nothing, the window goes on turning its events, a box
// says the server is being asked, and its cancel ends the wait at once,
// leaving the path to be typed.
TEST(SqlServerPageTest, APickerWaitingOnASilentServerLeavesTheWindowFreeAndCanBeCancelled) {
    QString notice;
    bool waitShown = false;
    qint64 longestStallMs = 0;
    qint64 pickerMs = 0;
    {
        SqlWaits waits;
        waits.pickerListingSeconds = 30;
        SqlServerPage page(waits);
        ASSERT_TRUE(page.server.isRunning());
        page.server.silenceStatements("SERVERPROPERTY");
        page.dialogs->realServerPickers = true;
        // Beats on the window's thread: the longest gap between two is the
        // longest the thread was kept from its events.
        QElapsedTimer sinceBeat;
        sinceBeat.start();
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout,
                         [&] { longestStallMs = std::max(longestStallMs, sinceBeat.restart()); });
        beat.start(10);
        // The box comes while the picker is still being built: it is looked
        // for from a timer, and cancelled half a second after it showed.
        QTimer lookForWait;
        QObject::connect(&lookForWait, &QTimer::timeout, [&] {
            QProgressDialog* wait = nullptr;
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (widget->objectName() == "ServerQuestionWait")
                    wait = qobject_cast<QProgressDialog*>(widget);
            if (!wait || !wait->isVisible()) return;
            lookForWait.stop();
            waitShown = true;
            EXPECT_EQ(wait->labelText(), ServerQuestionWaitText());
            QTimer::singleShot(500, wait, [wait] {
                QPushButton* cancel = wait->findChild<QPushButton*>();
                ASSERT_NE(cancel, nullptr);
                cancel->click();
            });
        });
        lookForWait.start(10);
        WhenPickerOpens([&](ServerBrowseDialog& dialog) {
            notice = dialog.FNotice->text();
            dialog.FPath->setText("D:\\typed");
            dialog.FOk->click();
        });
        QElapsedTimer picker;
        picker.start();
        page.frm->sqlBackupFolderButton->click();
        pickerMs = picker.elapsed();
        beat.stop();
        EXPECT_EQ(page.frm->sqlBackupFolderEdit->text(), "D:\\typed");
    }
    // The stand-in has gone, and with it the question left behind.
    EXPECT_TRUE(
        QTest::qWaitFor([] { return !BackgroundServerFileBrowser::anyLeftRunning(); }, 20000));
    EXPECT_TRUE(waitShown);
    EXPECT_LE(longestStallMs, 200);
    EXPECT_LT(pickerMs, 15000);
    EXPECT_EQ(notice, QString::fromUtf16(u"已取消询问服务器，未能列出默认备份文件夹和驱动器，"
                                         u"请直接输入服务器上的路径。"));
}

namespace {

// One backup file of two sets and a later backup in a file of its own, all
// in the server's history, and the catalogue's word on each: the file's
// second set proven, its first refused, the other never read back. Rows
// recorded after the backups, so they are the catalogue's newest word.
struct MarkedHistory {
    QString twoSets;
    QString single;
};
MarkedHistory BackUpAndMark(SqlServerPage& page, TempFolder& dDrive) {
    page.server.setProgressStepMs(1);
    page.server.mapDrive('D', dDrive.path());
    QDir().mkpath(dDrive.file("bak"));
    QDir().mkpath(dDrive.file("other"));
    MarkedHistory made;
    made.twoSets = TwoBackupsInOneFile([&] { return page.backUp("D:\\bak"); },
                                       [&](const QString& f) { return page.server.localPath(f); });
    made.single = page.backUp("D:\\other");
    const BackupCatalogue catalogue(page.program.folder());
    const struct {
        QString path;
        int position;
        BackupProof proof;
    } rows[] = {
        {made.twoSets, 2, BackupProof::Proven},
        {made.twoSets, 1, BackupProof::Refused},
        {made.single, 1, BackupProof::NotChecked},
    };
    for (const auto& row : rows) {
        CatalogueEntry entry;
        entry.mode = BackupMode::SqlServer;
        entry.database = "QV_Lodvik";
        entry.path = row.path;
        entry.position = row.position;
        entry.proof = row.proof;
        EXPECT_TRUE(catalogue.record(entry).ok());
    }
    return made;
}

// The history row of a file's set.
int RowOf(QListWidget* history, const QString& file, int position) {
    for (int row = 0; row < history->count(); ++row)
        if (history->item(row)->text().endsWith(file +
                                                QString::fromUtf16(u"（第 %1 份）").arg(position)))
            return row;
    return -1;
}

// Picks the file's set with the arrow keys and Enter, from the top row.
void PickWithTheKeyboard(ServerBrowseDialog& dialog, const QString& file, int position,
                         QString& rowText) {
    const int row = RowOf(dialog.FHistory, file, position);
    ASSERT_GE(row, 0);
    dialog.FHistory->setFocus();
    dialog.FHistory->setCurrentRow(0);
    for (int step = 0; step < row; ++step) QTest::keyClick(dialog.FHistory, Qt::Key_Down);
    ASSERT_EQ(dialog.FHistory->currentRow(), row);
    rowText = dialog.FHistory->currentItem()->text();
    QTest::keyClick(dialog.FHistory, Qt::Key_Return);
}

}  // namespace

// The history marks the sets this tool read back whole and those the server
// refused; Enter picks the row the arrow keys reached, and the restore names
// that set (its position and finish time) when it starts, when it ends and
// in the log.
TEST(SqlServerPageTest, HistoryRowsAreMarkedPickedWithEnterAndTheSetNamed) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder dDrive;
    const MarkedHistory made = BackUpAndMark(page, dDrive);
    ASSERT_FALSE(made.twoSets.isEmpty());
    ASSERT_FALSE(made.single.isEmpty());
    page.program.write("log/backup.log", "");
    page.dialogs->realServerPickers = true;
    QStringList marked;
    QString picked;
    WhenPickerOpens([&](ServerBrowseDialog& dialog) {
        for (const auto& [file, position] :
             {std::pair{made.twoSets, 2}, std::pair{made.twoSets, 1}, std::pair{made.single, 1}}) {
            const int row = RowOf(dialog.FHistory, file, position);
            marked << (row < 0 ? "missing" : dialog.FHistory->item(row)->text());
        }
        PickWithTheKeyboard(dialog, made.twoSets, 1, picked);
    });
    page.frm->restoreFileButton->click();
    ASSERT_EQ(marked.size(), 3);
    EXPECT_TRUE(marked[0].contains(QString::fromUtf16(u"  【已校验】") + made.twoSets))
        << marked[0].toStdString();
    EXPECT_TRUE(marked[1].contains(QString::fromUtf16(u"  【校验未通过】") + made.twoSets))
        << marked[1].toStdString();
    EXPECT_FALSE(marked[2].contains(QString::fromUtf16(u"【"))) << marked[2].toStdString();
    EXPECT_EQ(page.frm->restoreFileEdit->text(), made.twoSets);

    // The row begins with the set's finish time as the server gave it.
    ASSERT_TRUE(
        QRegularExpression("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d").match(picked).hasMatch())
        << picked.toStdString();
    const QString set = QString::fromUtf16(u"第 1 份，") + picked.left(16);
    page.frm->sqlRestoreButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后...（将还原") + set +
                                 QString::fromUtf16(u"）"));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    const QString named =
        QString::fromUtf16(u"数据库还原成功（") + set + QString::fromUtf16(u"）。");
    EXPECT_TRUE(page.status().startsWith(named + QString::fromUtf16(u"还原前的数据库已备份到：")))
        << page.status().toStdString();
    EXPECT_EQ(page.server.statementsContaining("RESTORE FILELISTONLY").last(),
              "RESTORE FILELISTONLY FROM DISK =N'" + made.twoSets + "' WITH FILE = 1");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return !page.program.read("log/backup.log").isEmpty(); }, 30000));
    EXPECT_TRUE(fromGb18030(page.program.read("log/backup.log"))
                    .endsWith("\t" + made.twoSets + "\t" + named + "\r\n"))
        << fromGb18030(page.program.read("log/backup.log")).toStdString();
}

// A set picked from the history belongs to the path the picker filled in:
// once the path is typed again, even to the same text, the restore takes the
// newest set of the database in that file, as for any typed path.
TEST(SqlServerPageTest, APickedSetIsForgottenWhenThePathIsTypedAgain) {
    SqlServerPage page;
    ASSERT_TRUE(page.server.isRunning());
    TempFolder dDrive;
    const MarkedHistory made = BackUpAndMark(page, dDrive);
    ASSERT_FALSE(made.twoSets.isEmpty());
    page.dialogs->realServerPickers = true;
    QString picked;
    WhenPickerOpens(
        [&](ServerBrowseDialog& dialog) { PickWithTheKeyboard(dialog, made.twoSets, 1, picked); });
    page.frm->restoreFileButton->click();
    ASSERT_EQ(page.frm->restoreFileEdit->text(), made.twoSets);

    page.frm->restoreFileEdit->selectAll();
    QTest::keyClicks(page.frm->restoreFileEdit, made.twoSets);
    ASSERT_EQ(page.frm->restoreFileEdit->text(), made.twoSets);
    const qsizetype before = page.server.statements().size();
    page.frm->sqlRestoreButton->click();
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份进行中，请稍后..."));
    ASSERT_TRUE(page.statusBecomes(QString::fromUtf16(u"数据库还原")));
    EXPECT_TRUE(page.status().startsWith(QString::fromUtf16(u"数据库还原成功（第 2 份，")))
        << page.status().toStdString();
    const QStringList sent = page.server.statements().mid(before);
    EXPECT_TRUE(sent.contains("RESTORE HEADERONLY FROM DISK = N'" + made.twoSets + "'"));
    EXPECT_EQ(sent.filter("RESTORE FILELISTONLY"),
              QStringList{"RESTORE FILELISTONLY FROM DISK =N'" + made.twoSets + "' WITH FILE = 2"});
    EXPECT_TRUE(sent.filter("WITH FILE = 1, Replace").isEmpty());
}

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
