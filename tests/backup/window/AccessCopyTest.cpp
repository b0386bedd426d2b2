/*
 * Tests the window's Access backup and restore through its buttons, the same way a user drives
 * them. AccessPage builds a temporary program folder with the data file and a second folder for
 * backups and restore sources, then opens a window on them with scripted dialogs. It records every
 * progress-bar step along with whether either button was enabled at that moment. run() clicks a
 * button and waits for accessCopyEnded only when a copy actually started. The tests then check the
 * status text, the bar, the file names and bytes, the modification times, the catalogue rows and
 * the settings file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>

#include "BackupCatalogue.h"
#include "FolderLook.h"
#include "PatternBytes.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "SettingsFile.h"
#include "TempFolder.h"

namespace {

// A program folder holding the Access data file, and the window on it.
struct AccessPage {
    // program is the folder the window is opened on, holding database/QV_Lodvik.dat and, in some
    // tests, MySet.ini; elsewhere holds the backup folder and the files a restore reads from.
    TempFolder program;
    TempFolder elsewhere;
    // Non-owning pointer to the dialogs the window takes over, kept so tests can still read what
    // was reported through them.
    ScriptedSafrendoDialogs* dialogs = nullptr;
    std::unique_ptr<SafrendoWindow> frm;
    // barSteps and buttonsEnabledAtStep grow together, one entry per valueChanged of the bar, so
    // index i of both describes the same step.
    std::vector<int> barSteps;
    std::vector<bool> buttonsEnabledAtStep;

    explicit AccessPage(const QByteArray& dataFile) {
        // A null QByteArray writes no data file, while a non-null empty one such as QByteArray("")
        // writes an empty file; the tests rely on both cases.
        if (!dataFile.isNull()) program.write("database/QV_Lodvik.dat", dataFile);
        auto scripted = std::make_unique<ScriptedSafrendoDialogs>();
        // The raw pointer is taken before the move, because after the move the unique_ptr is
        // empty.
        dialogs = scripted.get();
        frm = std::make_unique<SafrendoWindow>(program.folder(), std::move(scripted));
        // valueChanged fires only when the value changes, so a bar already at 0 would not record
        // the reset; the tests set it to 100 first for that reason.
        QObject::connect(frm->accessProgressBar, &QProgressBar::valueChanged, [this](int value) {
            barSteps.push_back(value);
            buttonsEnabledAtStep.push_back(frm->accessBackupButton->isEnabled() ||
                                           frm->accessRestoreButton->isEnabled());
        });
    }
    QString dataFile() const { return program.file("database/QV_Lodvik.dat"); }

    // Clicks and waits, within a bound, for the copy to report.
    void run(QPushButton* button) {
        // Both records are cleared so a second run on the same page sees only its own steps.
        barSteps.clear();
        buttonsEnabledAtStep.clear();
        // The spy exists before the click, so an end signal emitted during or right after the
        // click is still caught.
        QSignalSpy ended(frm.get(), &SafrendoWindow::accessCopyEnded);
        button->click();
        // When the click is refused, for example over an empty path, no copy runs and there is
        // nothing to wait for; the final checks still require both buttons enabled.
        if (frm->accessCopyRunning()) {
            EXPECT_FALSE(frm->accessBackupButton->isEnabled());
            EXPECT_FALSE(frm->accessRestoreButton->isEnabled());
            ASSERT_TRUE(ended.wait(60000));
        }
        EXPECT_TRUE(frm->accessBackupButton->isEnabled());
        EXPECT_TRUE(frm->accessRestoreButton->isEnabled());
    }
    QString status() const { return frm->statusPane->text(); }
};

// Eleven entries: the reset to 0 and then one step every tenth of the copy.
const std::vector<int> kTenSteps = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100};

}  // namespace

TEST(AccessCopyTest, BackupMakesOneStampedCopyWithTheSameBytes) {
    // 20 << 20 is 20 MiB; the same arguments to patternBytes give the same bytes, which later
    // comparisons rely on.
    const QByteArray data = patternBytes(20 << 20, 1);
    AccessPage page(data);
    page.frm->accessBackupFolderEdit->setText(page.elsewhere.path());
    // Starting at 100 makes the reset to 0 a real change, so it is recorded as the first step.
    page.frm->accessProgressBar->setValue(100);  // as an earlier run left it
    // The one-second margins on each side allow for the stamp in the name being cut to whole
    // seconds.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    page.run(page.frm->accessBackupButton);
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份成功！（已校验）"));
    EXPECT_EQ(page.barSteps, kTenSteps);
    // Both buttons stay off while the bar moves (the reset to 0 comes before).
    EXPECT_EQ(
        std::vector<bool>(page.buttonsEnabledAtStep.begin() + 1, page.buttonsEnabledAtStep.end()),
        std::vector<bool>(10, false));
    const QStringList files = FilesIn(page.elsewhere.path());
    ASSERT_EQ(files.size(), 1) << files.join(' ').toStdString();
    // The backup is named QV_Lodvik(yyMMddHHmmss).dat, with exactly twelve digits inside the
    // brackets.
    const QRegularExpressionMatch name =
        QRegularExpression(QStringLiteral("^QV_Lodvik\\((\\d{12})\\)\\.dat$")).match(files[0]);
    ASSERT_TRUE(name.hasMatch()) << files[0].toStdString();
    const QDateTime stamp =
        QDateTime::fromString(name.captured(1), QStringLiteral("yyMMddHHmmss")).addYears(100);
    // The stamp has no milliseconds, so before's milliseconds are dropped before comparing.
    EXPECT_GE(stamp, before.addMSecs(-before.time().msec()));
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(page.elsewhere.read(files[0]) == data);
    // A backup must leave its source exactly as it was.
    EXPECT_TRUE(readFileBytes(page.dataFile()) == data);
}

TEST(AccessCopyTest, RestoreBringsTheDataFileBackByteForByte) {
    // The backup and the old data file differ in size and content, so any mix of the two would
    // fail the byte checks.
    const QByteArray backup = patternBytes(20 << 20, 2);
    const QByteArray old = patternBytes(3 << 20, 3);
    AccessPage page(old);
    page.elsewhere.write("saved.dat", backup);
    page.frm->accessRestoreFileEdit->setText(page.elsewhere.file("saved.dat"));
    page.frm->accessProgressBar->setValue(100);  // as an earlier run left it
    page.run(page.frm->accessRestoreButton);

    EXPECT_EQ(page.barSteps, kTenSteps);
    // Both buttons stay off while the bar moves (the reset to 0 comes before).
    EXPECT_EQ(
        std::vector<bool>(page.buttonsEnabledAtStep.begin() + 1, page.buttonsEnabledAtStep.end()),
        std::vector<bool>(10, false));
    EXPECT_TRUE(readFileBytes(page.dataFile()) == backup);
    // The data file and the old one under its safety name, which the status
    // names: no temporary left beside them.
    const QStringList files = FilesIn(page.program.file("database"));
    const QStringList safety =
        files.filter(QRegularExpression("^QV_Lodvik\\(还原前\\d{12}\\)\\.dat$"));
    ASSERT_EQ(safety.size(), 1) << files.join(' ').toStdString();
    // Two entries in all means nothing else, such as a temporary file, is left in the database
    // folder.
    EXPECT_EQ(files.size(), 2);
    EXPECT_TRUE(files.contains("QV_Lodvik.dat"));
    const QString safetyPath = page.program.file("database/" + safety[0]);
    EXPECT_EQ(page.status(),
              QString::fromUtf16(u"数据库还原成功。还原前的数据文件保存在：") + safetyPath);
    EXPECT_TRUE(readFileBytes(safetyPath) == old);
}

// As the system's whole-file copy does, each copy carries its source's
// last-write time: the backup the data file's, the restored data file the
// backup's.
TEST(AccessCopyTest, CopiesKeepTheSourcesLastWriteTime) {
    // Fixed times far from now, so a copy stamped with the current time would fail the comparison.
    const QDateTime dataTime(QDate(2008, 3, 5), QTime(14, 7, 9));
    const QDateTime backupTime(QDate(2011, 11, 30), QTime(8, 0, 1));
    // Both edits are filled in each round, so whichever button is clicked has its inputs.
    for (const bool restore : {false, true}) {
        SCOPED_TRACE(restore ? "restore" : "backup");
        AccessPage page(patternBytes(1 << 20, 12));
        page.elsewhere.write("saved.dat", patternBytes(1 << 20, 13));
        QFile dataFile(page.dataFile());
        ASSERT_TRUE(dataFile.open(QIODevice::ReadWrite));
        ASSERT_TRUE(dataFile.setFileTime(dataTime, QFileDevice::FileModificationTime));
        dataFile.close();
        QFile saved(page.elsewhere.file("saved.dat"));
        ASSERT_TRUE(saved.open(QIODevice::ReadWrite));
        ASSERT_TRUE(saved.setFileTime(backupTime, QFileDevice::FileModificationTime));
        saved.close();
        // The backup goes into its own subfolder "out" so it is the only file there and not mixed
        // with saved.dat.
        page.frm->accessBackupFolderEdit->setText(page.elsewhere.file("out"));
        QDir().mkpath(page.elsewhere.file("out"));
        page.frm->accessRestoreFileEdit->setText(page.elsewhere.file("saved.dat"));

        page.run(restore ? page.frm->accessRestoreButton : page.frm->accessBackupButton);

        EXPECT_TRUE(page.status().startsWith(
            QString::fromUtf16(restore ? u"数据库还原成功。" : u"数据库备份成功！（已校验）")))
            << page.status().toStdString();
        // For a restore the copy to check is the data file; for a backup it is the single file
        // made in out.
        QString copy = page.dataFile();
        if (!restore) {
            const QStringList made = FilesIn(page.elsewhere.file("out"));
            ASSERT_EQ(made.size(), 1);
            copy = page.elsewhere.file("out/" + made[0]);
        }
        // Exact equality: the copy must carry its source's time, not the time the copy was made.
        EXPECT_EQ(QFileInfo(copy).lastModified(), restore ? backupTime : dataTime);
    }
}

TEST(AccessCopyTest, EmptyFileStillEndsAtOneHundred) {
    // A non-null empty array, so an empty data file exists; the bar must still make all ten steps.
    AccessPage page(QByteArray(""));
    page.frm->accessBackupFolderEdit->setText(page.elsewhere.path());
    page.frm->accessProgressBar->setValue(100);
    page.run(page.frm->accessBackupButton);
    EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份成功！（已校验）"));
    EXPECT_EQ(page.barSteps, kTenSteps);
    EXPECT_EQ(FilesIn(page.elsewhere.path()).size(), 1);
}

// Neither the backup folder nor the restore file is set, and both buttons report the same
// empty-path message.
TEST(AccessCopyTest, EmptyPathCopiesNothing) {
    AccessPage page(patternBytes(1000, 4));
    page.frm->accessProgressBar->setValue(100);
    page.run(page.frm->accessBackupButton);
    EXPECT_EQ(page.status(), QString::fromUtf16(u"备份到路径不能为空！"));
    // The bar returns to 0 even though nothing was copied.
    EXPECT_EQ(page.frm->accessProgressBar->value(), 0);

    page.frm->accessProgressBar->setValue(100);
    page.run(page.frm->accessRestoreButton);
    EXPECT_EQ(page.status(), QString::fromUtf16(u"备份到路径不能为空！"));
    EXPECT_EQ(page.frm->accessProgressBar->value(), 0);
    EXPECT_TRUE(readFileBytes(page.dataFile()) == patternBytes(1000, 4));
    EXPECT_EQ(FilesIn(page.elsewhere.path()), QStringList());
}

// Every failure names what failed, never claims success, leaves the bar where
// the copy stopped and the data file as it was.
TEST(AccessCopyTest, FailuresSayWhyAndLeaveTheDataFileAlone) {
    // kNoDataFile: for a backup no data file is written, and for a restore the source is gone.dat,
    // which never exists. kNoFolder: the target folder is missing. kReadOnlyFolder: the target
    // folder has mode 0555. kBlankFolder: the backup folder is three spaces.
    enum Setup { kNoDataFile, kNoFolder, kReadOnlyFolder, kBlankFolder };
    struct Case {
        const char* name;
        bool restore;
        Setup setup;
        // A substring the failure status must contain, naming what failed.
        const char* reasonMentions;
    };
    const Case cases[] = {
        {"backup without a data file", false, kNoDataFile, "database/QV_Lodvik.dat"},
        {"backup into a missing folder", false, kNoFolder, "missing"},
        {"backup into a read-only folder", false, kReadOnlyFolder, "locked"},
        {"backup into a folder of blanks", false, kBlankFolder, "   "},
        {"restore from a missing file", true, kNoDataFile, "gone.dat"},
        {"restore with the database folder missing", true, kNoFolder, "database"},
        {"restore into a read-only database folder", true, kReadOnlyFolder, "database"},
    };
    const QByteArray data = patternBytes(2 << 20, 5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the backup-without-data-file case starts with no data file.
        AccessPage page(c.setup == kNoDataFile && !c.restore ? QByteArray() : data);
        page.elsewhere.write("saved.dat", patternBytes(1 << 20, 6));
        page.frm->accessRestoreFileEdit->setText(
            page.elsewhere.file(c.setup == kNoDataFile ? "gone.dat" : "saved.dat"));
        QString folder = page.elsewhere.path();
        if (c.setup == kNoFolder) {
            folder = page.elsewhere.file("missing");
            if (c.restore) {
                // For a restore, the database folder is removed and the restore target is pointed
                // at the file inside it.
                ASSERT_TRUE(QDir(page.program.file("database")).removeRecursively());
                page.frm->accessRestoreTargetEdit->setText(page.dataFile());
            }
        }
        if (c.setup == kReadOnlyFolder) {
            folder = page.elsewhere.file("locked");
            QDir().mkpath(folder);
            // Mode 0555 allows reading and listing but no writing; it is set on the database
            // folder for a restore and on the backup folder for a backup.
            ASSERT_EQ(::chmod(QFile::encodeName(c.restore ? page.program.file("database") : folder),
                              0555),
                      0);
        }
        if (c.setup == kBlankFolder) folder = QStringLiteral("   ");
        page.frm->accessBackupFolderEdit->setText(folder);

        page.run(c.restore ? page.frm->accessRestoreButton : page.frm->accessBackupButton);

        const QString failure =
            QString::fromUtf16(c.restore ? u"数据库还原失败。" : u"数据库备份失败！");
        EXPECT_TRUE(page.status().startsWith(failure)) << page.status().toStdString();
        // The status is longer than the failure prefix, so a reason follows it.
        EXPECT_GT(page.status().size(), failure.size());
        EXPECT_TRUE(page.status().contains(QString::fromUtf8(c.reasonMentions)))
            << page.status().toStdString();
        EXPECT_EQ(page.frm->accessProgressBar->value(), 0);
        if (c.setup == kNoFolder && c.restore) {
            EXPECT_FALSE(QFileInfo::exists(page.dataFile()));
        } else if (!(c.setup == kNoDataFile && !c.restore)) {
            EXPECT_TRUE(readFileBytes(page.dataFile()) == data);
            EXPECT_EQ(FilesIn(page.program.file("database")), QStringList{"QV_Lodvik.dat"});
        }
        if (c.setup == kReadOnlyFolder) {
            // Whatever the copy tried to add to the read-only folder is absent: the database holds
            // only the data file, and the locked backup folder holds nothing.
            EXPECT_EQ(FilesIn(c.restore ? page.program.file("database") : folder).size(),
                      c.restore ? 1 : 0);
            ::chmod(QFile::encodeName(c.restore ? page.program.file("database") : folder), 0755);
        }
        // A failed backup leaves nothing beside saved.dat.
        if (!c.restore) {
            EXPECT_EQ(FilesIn(page.elsewhere.path()), QStringList{"saved.dat"});
        }
    }
}

TEST(AccessCopyTest, ReadOnlyDataFileIsNotRestoredOver) {
    const QByteArray data = patternBytes(1 << 20, 7);
    AccessPage page(data);
    page.elsewhere.write("saved.dat", patternBytes(1 << 20, 8));
    // Mode 0444 makes the data file read-only; the restore must fail and keep its bytes.
    ASSERT_EQ(::chmod(QFile::encodeName(page.dataFile()), 0444), 0);
    page.frm->accessRestoreFileEdit->setText(page.elsewhere.file("saved.dat"));
    page.run(page.frm->accessRestoreButton);
    EXPECT_TRUE(page.status().startsWith(QString::fromUtf16(u"数据库还原失败。")));
    EXPECT_TRUE(readFileBytes(page.dataFile()) == data);
}

TEST(AccessCopyTest, TwoBackupsInOneSecondShareTheName) {
    AccessPage page(patternBytes(4096, 9));
    page.frm->accessBackupFolderEdit->setText(page.elsewhere.path());
    // Try until both runs fall within the same second; each run is short.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const QString second = QDateTime::currentDateTime().toString("yyMMddHHmmss");
        page.run(page.frm->accessBackupButton);
        page.run(page.frm->accessBackupButton);
        if (QDateTime::currentDateTime().toString("yyMMddHHmmss") == second) {
            EXPECT_EQ(FilesIn(page.elsewhere.path()).size(), 1);
            EXPECT_EQ(page.status(), QString::fromUtf16(u"数据库备份成功！（已校验）"));
            return;
        }
        // The folder is emptied and recreated before a retry, so the count starts again from zero.
        QDir(page.elsewhere.path()).removeRecursively();
        QDir().mkpath(page.elsewhere.path());
    }
    GTEST_SKIP() << "the clock kept crossing a second";
}

// The process is killed with the new data half written to its temporary file:
// the data file must still hold the old bytes, whole.
TEST(AccessCopyTest, RestoreKilledMidwayLeavesTheOldDataFileWhole) {
    TempFolder program;
    TempFolder elsewhere;
    const QByteArray old = patternBytes(4 << 20, 10);
    program.write("database/QV_Lodvik.dat", old);
    // 64 MiB, so the helper's copy is still under way when it reports.
    elsewhere.write("big.dat", patternBytes(64 << 20, 11));

    QProcess helper;
    // The restore runs in a separate helper process, so killing it mid-copy leaves no chance to
    // clean up.
    helper.start(QStringLiteral(ACCESS_RESTORE_HELPER),
                 {elsewhere.file("big.dat"), program.file("database/QV_Lodvik.dat")});
    ASSERT_TRUE(helper.waitForStarted(30000));
    // Waits for the helper's first output; if none comes, its error output is shown with the
    // failure.
    ASSERT_TRUE(helper.waitForReadyRead(60000)) << helper.readAllStandardError().toStdString();
    ASSERT_EQ(helper.readAllStandardOutput(), QByteArray("copying\n"));
    // The copy is under way, its part of the new data in a file without a name
    // until it is whole: the folder shows the data file alone.
    const QStringList during = FilesIn(program.file("database"));
    ASSERT_EQ(during, QStringList{"QV_Lodvik.dat"}) << during.join(' ').toStdString();
    helper.kill();
    ASSERT_TRUE(helper.waitForFinished(30000));
    // CrashExit confirms the helper was killed and did not finish on its own.
    EXPECT_EQ(helper.exitStatus(), QProcess::CrashExit);

    EXPECT_TRUE(program.read("database/QV_Lodvik.dat") == old);
}

// What the window's copies made is in the catalogue when the status says
// so: the backup with its digest and proof, the data file a restore kept as
// its way back; a catalogue that cannot be written is said after the result.
TEST(AccessCopyTest, CopiesAreRecordedInTheCatalogue) {
    const QByteArray data = patternBytes(2 << 20, 7);
    AccessPage page(data);
    page.frm->accessBackupFolderEdit->setText(page.elsewhere.path());
    page.run(page.frm->accessBackupButton);
    ASSERT_TRUE(page.status().startsWith(QStringLiteral("数据库备份成功！")))
        << page.status().toStdString();
    const QStringList made = FilesIn(page.elsewhere.path());
    ASSERT_EQ(made.size(), 1);

    page.frm->accessRestoreFileEdit->setText(page.elsewhere.file(made[0]));
    page.run(page.frm->accessRestoreButton);
    ASSERT_TRUE(page.status().startsWith(QStringLiteral("数据库还原成功。")))
        << page.status().toStdString();

    // The test expects the restore's safety entry first and the backup second, although the backup
    // was made first.
    const QList<CatalogueEntry> rows = BackupCatalogue(page.program.folder()).entries().value();
    ASSERT_EQ(rows.size(), 2);
    const CatalogueEntry& safety = rows[0];
    const CatalogueEntry& backup = rows[1];
    EXPECT_EQ(backup.runner, BackupRunner::Window);
    EXPECT_EQ(backup.mode, BackupMode::Access);
    EXPECT_TRUE(backup.isProven());
    EXPECT_EQ(backup.path, page.elsewhere.file(made[0]));
    EXPECT_EQ(backup.size, data.size());
    EXPECT_EQ(backup.sha256, QCryptographicHash::hash(data, QCryptographicHash::Sha256));
    EXPECT_EQ(safety.runner, BackupRunner::Restore);
    EXPECT_TRUE(QFile::exists(safety.path)) << safety.path.toStdString();
    EXPECT_TRUE(safety.path.contains(QStringLiteral("还原前")));

    // A folder in the catalogue's place: the backup is made and said all the same.
    QFile::remove(CatalogueFilePath(page.program.folder()));
    QDir().mkpath(CatalogueFilePath(page.program.folder()));
    page.run(page.frm->accessBackupButton);
    EXPECT_TRUE(page.status().startsWith(QStringLiteral("数据库备份成功！（已校验）")))
        << page.status().toStdString();
    // The status keeps the success text and adds the catalogue's own message after it.
    EXPECT_TRUE(page.status().contains(CatalogueUnusableText(page.program.folder())))
        << page.status().toStdString();
}

// A folder or a pipe under the data file's name is no data file: the restore
// says what it is, asks nothing, and moves nothing (a folder renamed to the
// safety copy's name would leave the new data file with a folder's mode).
TEST(AccessCopyTest, ARestoreOverAFolderOrAPipeIsRefusedNamingIt) {
    const struct {
        const char* name;
        bool fifo;
        const char* kind;
    } cases[] = {{"folder", false, "文件夹"}, {"pipe", true, "命名管道"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // No data file is written; the database folder is created next, and a folder or pipe then
        // takes the data file's name.
        AccessPage page{QByteArray()};
        page.elsewhere.write("saved.dat", patternBytes(1 << 20, 6));
        QDir().mkpath(page.program.file("database"));
        const QByteArray dataFile = QFile::encodeName(page.dataFile());
        ASSERT_EQ(c.fifo ? ::mkfifo(dataFile.constData(), 0644) : ::mkdir(dataFile.constData(), 0755),
                  0);
        page.frm->accessRestoreFileEdit->setText(page.elsewhere.file("saved.dat"));

        page.run(page.frm->accessRestoreButton);

        EXPECT_EQ(page.status(), QStringLiteral("数据库还原失败。数据库文件 %1 是一个%2，不是数据文件。")
                                     .arg(page.dataFile(), QString::fromUtf8(c.kind)));
        const QFileInfo after(page.dataFile());
        EXPECT_EQ(after.isDir(), !c.fifo);
        // QDir::System is included so a FIFO is listed too; the entry must still be there under
        // its own name, not renamed to a safety copy.
        EXPECT_EQ(QDir(page.program.file("database"))
                      .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{"QV_Lodvik.dat"});
        EXPECT_EQ(page.frm->accessProgressBar->value(), 0);
    }
}

// A backup or restore saves the page's folder to MySet.ini as it starts, as
// the close does, so a window that is killed afterwards has not lost it. A
// MySet.ini that cannot be written is said once, as the close says it, and
// the copy goes on all the same.
TEST(AccessCopyTest, StartingACopySavesTheFolderOrSaysWhyNot) {
    struct Case {
        const char* name;
        bool restore;
        bool settingsWritable;
    };
    const Case cases[] = {
        {"backup", false, true},
        {"restore", true, true},
        {"backup, MySet.ini read-only", false, false},
        {"restore, MySet.ini read-only", true, false},
    };
    // The settings file starts with CRLF line ends and LinkSql=0, which the save must keep.
    const QByteArray before = "[LINKFLAG]\r\nLinkSql=0\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AccessPage page(patternBytes(1 << 20, 8));
        page.program.write("MySet.ini", before);
        if (!c.settingsWritable) {
            // Mode 0444 makes MySet.ini unwritable, while the copy itself can still run.
            ASSERT_EQ(::chmod(page.program.file("MySet.ini").toLocal8Bit().constData(), 0444), 0);
        }
        const QString folder = page.elsewhere.file(QString::fromUtf16(u"备份"));
        ASSERT_TRUE(QDir().mkpath(folder));
        page.frm->accessBackupFolderEdit->setText(folder);
        page.elsewhere.write("saved.dat", patternBytes(1 << 20, 9));
        page.frm->accessRestoreFileEdit->setText(page.elsewhere.file("saved.dat"));
        QPushButton* start =
            c.restore ? page.frm->accessRestoreButton : page.frm->accessBackupButton;
        const QString done = c.restore ? QString::fromUtf16(u"数据库还原成功。")
                                       : QString::fromUtf16(u"数据库备份成功！");

        page.run(start);
        EXPECT_TRUE(page.status().startsWith(done)) << page.status().toStdString();
        // A backup after it says nothing more of the settings.
        page.run(page.frm->accessBackupButton);
        EXPECT_TRUE(page.status().startsWith(QString::fromUtf16(u"数据库备份成功！")))
            << page.status().toStdString();
        if (c.settingsWritable) {
            const SettingsFile settings(page.program.file("MySet.ini"));
            // The folder is saved under DBBak/ACCBakPath and the existing LinkSql value is kept.
            EXPECT_EQ(settings.readText("DBBak", "ACCBakPath", "<missing>"), folder);
            EXPECT_EQ(settings.readText("LINKFLAG", "LinkSql", ""), "0");
            EXPECT_TRUE(page.dialogs->errors.isEmpty());
        } else {
            // A failed save leaves the file byte for byte as it was.
            EXPECT_EQ(page.program.read("MySet.ini"), before);
            // Exactly one error across both runs, naming the cleaned path of MySet.ini.
            EXPECT_EQ(
                page.dialogs->errors,
                QStringList{QString::fromUtf16(u"无法写入设置文件 %1，本次的备份路径没有保存。"
                                               u"请检查该文件和它所在的文件夹是否允许写入。")
                                .arg(QDir::cleanPath(page.program.file("MySet.ini")))});
        }
    }
}
