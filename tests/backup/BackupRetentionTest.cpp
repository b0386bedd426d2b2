#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "BackupRetention.h"
#include "QtPrinters.h"
#include "TempFolder.h"

TEST(BackupRetentionTest, OnlyThisToolsNamesCount) {
    struct Case {
        const char* name;
        bool sqlServer;
        bool access;
    };
    const std::vector<Case> cases = {
        {"QV_Lodvik(2406191530).bak", true, false},
        {"QV_Lodvik(240619153000).dat", false, true},
        {"QV_Lodvik(还原前2406191530).bak", false, false},
        {"QV_Lodvik(还原前240619153000).dat", false, false},
        {"QV_Lodvik(240619153).bak", false, false},
        {"QV_Lodvik(24061915300).bak", false, false},
        {"QV_Lodvik(2406191530).bak.old", false, false},
        {"old QV_Lodvik(2406191530).bak", false, false},
        {"qv_lodvik(2406191530).bak", false, false},
        {"QV_Lodvik(2406191530).BAK", false, false},
        {"QV_Lodvik(240619153000).bak", false, false},
        {"QV_Lodvik(2406191530).dat", false, false},
        {"QV_Lodvik.dat", false, false},
        {"Other(2406191530).bak", false, false},
        {"QV_Lodvik(24061915३0).bak", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(IsOwnBackupName(name, BackupKind::SqlServer), c.sqlServer);
        EXPECT_EQ(IsOwnBackupName(name, BackupKind::Access), c.access);
    }
}

namespace {

// One file of a backup folder: its name, its last-write time and its bytes.
struct Entry {
    const char* name;
    const char* written;  // "yyyy-MM-dd hh:mm"
    QByteArray bytes = "backup";
};

const QDateTime kNow(QDate(2026, 12, 13), QTime(2, 15));

void WriteEntry(const TempFolder& folder, const Entry& entry) {
    const QString path = folder.file(QString::fromUtf8(entry.name));
    folder.write(QString::fromUtf8(entry.name), entry.bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(
        QDateTime::fromString(QString::fromLatin1(entry.written), "yyyy-MM-dd hh:mm"),
        QFileDevice::FileModificationTime));
}

QStringList SortedEntries(const TempFolder& folder) {
    QStringList entries =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    entries.sort();
    return entries;
}

}  // namespace

// Folders as nightly runs meet them. In every one the backup the run just
// made stays, and no proven backup goes while fewer than N would remain.
TEST(BackupRetentionTest, KeepNeverHurtsInAnyFolder) {
    const char* run = "QV_Lodvik(261213021500).dat";
    struct Case {
        const char* name;
        std::vector<Entry> entries;  // besides the run's own backup
        int keep;
        QStringList deleted;
    };
    const std::vector<Case> cases = {
        {"a clock that once ran a week fast: the stamps are not believed, the file times are",
         {{"QV_Lodvik(261220021500).dat", "2026-12-06 02:15"},
          {"QV_Lodvik(261221021500).dat", "2026-12-07 02:15"},
          {"QV_Lodvik(261212021500).dat", "2026-12-12 02:15"}},
         2,
         {"QV_Lodvik(261220021500).dat", "QV_Lodvik(261221021500).dat"}},
        {"two future stamps, keep 2: the run's own backup and one more stay",
         {{"QV_Lodvik(261220021500).dat", "2026-12-12 02:15"},
          {"QV_Lodvik(261221021500).dat", "2026-12-12 03:15"}},
         2,
         {"QV_Lodvik(261220021500).dat"}},
        {"a stamp of 2099 is dated by its file",
         {{"QV_Lodvik(991231235959).dat", "2025-01-01 00:00"},
          {"QV_Lodvik(261212021500).dat", "2026-12-12 02:15"},
          {"QV_Lodvik(261210021500).dat", "2026-12-10 02:15"}},
         3,
         {"QV_Lodvik(991231235959).dat"}},
        {"a file time in the future counts as now, no later",
         {{"QV_Lodvik(991231235959).dat", "2099-12-31 23:59"},
          {"QV_Lodvik(261212021500).dat", "2026-12-12 02:15"}},
         2,
         {"QV_Lodvik(261212021500).dat"}},
        {"a stamp that is no date is dated by its file",
         {{"QV_Lodvik(261399999999).dat", "2026-01-01 00:00"},
          {"QV_Lodvik(261212021500).dat", "2026-12-12 02:15"}},
         2,
         {"QV_Lodvik(261399999999).dat"}},
        {"a failed copy among good ones neither counts nor goes",
         {{"QV_Lodvik(261212021500)校验失败.dat", "2026-12-12 02:15"},
          {"QV_Lodvik(261211021500).dat", "2026-12-11 02:15"},
          {"QV_Lodvik(261210021500).dat", "2026-12-10 02:15"}},
         2,
         {"QV_Lodvik(261210021500).dat"}},
        {"fewer proven backups than N: an empty file proves nothing, nothing goes",
         {{"QV_Lodvik(261212021500).dat", "2026-12-12 02:15", QByteArray()},
          {"QV_Lodvik(261211021500).dat", "2026-12-11 02:15"}},
         3,
         {}},
        {"keep 1 leaves the run's own backup alone, whatever the others' stamps",
         {{"QV_Lodvik(261224021500).dat", "2026-12-13 02:14"},
          {"QV_Lodvik(261211021500).dat", "2026-12-11 02:15"},
          {"QV_Lodvik(还原前261201010000).dat", "2026-12-01 01:00"},
          {"notes.txt", "2026-01-01 00:00"}},
         1,
         {"QV_Lodvik(261211021500).dat", "QV_Lodvik(261224021500).dat"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        WriteEntry(folder, {run, "2026-12-13 02:15"});
        QStringList before{QString::fromUtf8(run)};
        for (const Entry& entry : c.entries) {
            WriteEntry(folder, entry);
            before << QString::fromUtf8(entry.name);
        }
        // A folder with a backup's name is no backup.
        QDir(folder.path()).mkdir(QStringLiteral("QV_Lodvik(250101020000).dat"));
        before << QStringLiteral("QV_Lodvik(250101020000).dat");

        EXPECT_EQ(DeleteBackupsBeyondNewest(folder.path(), BackupKind::Access, c.keep,
                                            QString::fromUtf8(run), kNow),
                  c.deleted);
        QStringList left = before;
        for (const QString& name : c.deleted) left.removeAll(name);
        left.sort();
        EXPECT_EQ(SortedEntries(folder), left);
    }
}

// The run's own backup not in the folder (a server that wrote elsewhere):
// nothing is known to be kept, so nothing goes.
TEST(BackupRetentionTest, WithoutTheRunsOwnBackupNothingIsDeleted) {
    const QList<FolderFile> files = {
        {"QV_Lodvik(2612120215).bak", kNow.addDays(-1), 10},
        {"QV_Lodvik(2612110215).bak", kNow.addDays(-2), 10},
    };
    EXPECT_EQ(
        BackupsBeyondNewest(files, BackupKind::SqlServer, 1, "QV_Lodvik(2612130215).bak", kNow),
        QStringList{});
    EXPECT_EQ(
        BackupsBeyondNewest(files + QList<FolderFile>{{"QV_Lodvik(2612130215).bak", kNow, 10}},
                            BackupKind::SqlServer, 1, "QV_Lodvik(2612130215).bak", kNow),
        (QStringList{"QV_Lodvik(2612110215).bak", "QV_Lodvik(2612120215).bak"}));
}

// A backup that failed its check is set aside under a name no rule takes for
// a backup; a file this machine cannot see is named, not touched.
TEST(BackupRetentionTest, FailedBackupIsRenamedOutOfTheBackupNames) {
    struct Case {
        const char* path;
        const char* failed;
    };
    const std::vector<Case> cases = {
        {"D:\\bak\\QV_Lodvik(2612130215).bak", "D:\\bak\\QV_Lodvik(2612130215)校验失败.bak"},
        {"/var/opt/mssql/QV_Lodvik(2612130215).bak",
         "/var/opt/mssql/QV_Lodvik(2612130215)校验失败.bak"},
        {"/bak/QV_Lodvik(261213021500).dat", "/bak/QV_Lodvik(261213021500)校验失败.dat"},
        {"/bak.d/noextension", "/bak.d/noextension校验失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const QString failed = FailedBackupPath(QString::fromUtf8(c.path));
        EXPECT_EQ(failed, QString::fromUtf8(c.failed));
        const QString name =
            failed.mid(std::max(failed.lastIndexOf('/'), failed.lastIndexOf('\\')) + 1);
        EXPECT_FALSE(IsOwnBackupName(name, BackupKind::SqlServer));
        EXPECT_FALSE(IsOwnBackupName(name, BackupKind::Access));
    }

    TempFolder folder;
    folder.write("QV_Lodvik(2612130215).bak", "refused by the server");
    EXPECT_EQ(SetAsideFailedBackup(folder.file("QV_Lodvik(2612130215).bak")),
              QStringLiteral("校验失败的备份文件已改名为：") +
                  folder.file("QV_Lodvik(2612130215)校验失败.bak"));
    EXPECT_EQ(SortedEntries(folder), QStringList{"QV_Lodvik(2612130215)校验失败.bak"});
    EXPECT_EQ(SetAsideFailedBackup("D:\\bak\\QV_Lodvik(2612130215).bak"),
              QStringLiteral("本机看不到该文件，未能改名；校验失败的备份文件是：D:\\bak\\QV_Lodvik("
                             "2612130215).bak"));
}
