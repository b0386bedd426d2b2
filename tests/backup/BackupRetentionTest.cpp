/*
 * Tests which files count as this tool's backups, which catalogued backups `--keep` gives up, and
 * how a failed backup is set aside. `BackupsBeyondNewest` is judged on catalogues built in memory,
 * where the order of the rows is the order the backups were made. `KeepNewestBackups` is run on a
 * real folder against a real `BackupCatalogue`, and the folder's contents and the catalogue rows
 * are checked after two runs. `FailedBackupPath` and `SetAsideFailedBackup` are checked to give
 * names that neither kind of backup name matches.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "BackupRetention.h"
#include "KeepNewestBackups.h"
#include "QtPrinters.h"
#include "TempFolder.h"

TEST(BackupRetentionTest, OnlyThisToolsNamesCount) {
    struct Case {
        const char* name;
        bool sqlServer;
        bool access;
    };
    // Only the exact prefix and case count. A SQL Server name takes ten digits and `.bak`, and an
    // Access name takes twelve digits and `.dat`. Names with the 还原前 marker, a wrong digit count,
    // anything before or after the name, a mixed-up extension, or a digit outside ASCII match
    // neither kind.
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

// Sorted after listing, so the comparisons never depend on the order the directory returns its
// entries in.
QStringList SortedEntries(const TempFolder& folder) {
    QStringList entries =
        QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
    entries.sort();
    return entries;
}

// One catalogue row as a night would write it: made in this order, in a
// folder, proven or not.
struct Row {
    // Each field left out takes its default: proven, nightly, position 1 and not gone. Rows with
    // the same path and different positions stand for several sets in one file.
    const char* path;
    BackupProof proof = BackupProof::Proven;
    BackupRunner runner = BackupRunner::Nightly;
    int position = 1;
    bool gone = false;
};

QList<CatalogueEntry> Catalogue(const std::vector<Row>& rows) {
    QList<CatalogueEntry> entries;
    qint64 id = 0;
    for (const Row& row : rows) {
        CatalogueEntry entry;
        // Ids rise from 1 in vector order, so later rows count as made later whatever their names
        // say.
        entry.id = ++id;
        entry.mode = BackupMode::SqlServer;
        entry.path = QString::fromUtf8(row.path);
        entry.proof = row.proof;
        entry.runner = row.runner;
        entry.position = row.position;
        // Any fixed instant will do here; the rule only asks whether the row has a gone time at
        // all.
        if (row.gone) entry.gone = QDateTime(QDate(2026, 12, 1), QTime(3, 0));
        entries.append(entry);
    }
    return entries;
}

QStringList Doomed(const std::vector<Row>& rows, const char* runBackup, int keep) {
    // The folder is the text before the last backslash, so only Windows-style paths are split.
    // `D:\bak\x` and `D:\bak\y` share a folder, while `E:\other\x` does not.
    const auto sameFolder = [](const QString& a, const QString& b) {
        return a.left(a.lastIndexOf('\\')) == b.left(b.lastIndexOf('\\'));
    };
    const auto samePath = [](const QString& a, const QString& b) { return a == b; };
    QStringList paths;
    // The paths come back in the order `BackupsBeyondNewest` gives them, and the expected lists
    // below depend on that order.
    for (const DoomedBackup& doomed :
         BackupsBeyondNewest(Catalogue(rows), BackupMode::SqlServer, QString::fromUtf8(runBackup),
                             keep, sameFolder, samePath))
        paths << doomed.path;
    return paths;
}

}  // namespace

// What --keep gives up, judged by the catalogue alone: only proven backups
// this tool made in the run's folder count and go, oldest first by the order
// they were made; the keep newest proven stay, the run's own always.
TEST(BackupRetentionTest, OnlyCataloguedProvenBackupsCountAndGo) {
    const char* run = "D:\\bak\\QV_Lodvik(2612130230).bak";
    struct Case {
        const char* name;
        std::vector<Row> rows;  // oldest first
        int keep;
        QStringList doomed;
    };
    // First case traced: the proven rows are 10, 11 and the run; keep 2 keeps 11 and the run, so
    // only 10 goes, and the refused 12 neither counts nor goes. In the position case, 11 at
    // position 1 falls beyond the newest two, but 11 at position 2 stays, so that file stays too.
    const std::vector<Case> cases = {
        {"a refused night counts for nothing and stays",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak"},
          {"D:\\bak\\QV_Lodvik(2612110230).bak"},
          {"D:\\bak\\QV_Lodvik(2612120230).bak", BackupProof::Refused},
          {run}},
         2,
         {"D:\\bak\\QV_Lodvik(2612100230).bak"}},
        {"a night that made no file",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak"},
          {"D:\\bak\\QV_Lodvik(2612110230).bak", BackupProof::Failed},
          {run}},
         1,
         {"D:\\bak\\QV_Lodvik(2612100230).bak"}},
        {"made in this order, whatever the names say (a clock that ran fast)",
         {{"D:\\bak\\QV_Lodvik(2612200230).bak"},
          {"D:\\bak\\QV_Lodvik(2612110230).bak"},
          {"D:\\bak\\QV_Lodvik(2612120230).bak"},
          {run}},
         2,
         {"D:\\bak\\QV_Lodvik(2612200230).bak", "D:\\bak\\QV_Lodvik(2612110230).bak"}},
        {"window backups count like nightly ones",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak", BackupProof::Proven, BackupRunner::Window},
          {"D:\\bak\\QV_Lodvik(2612110230).bak"},
          {run}},
         2,
         {"D:\\bak\\QV_Lodvik(2612100230).bak"}},
        {"safety backups before a restore are never taken",
         {{"D:\\bak\\QV_Lodvik(还原前2612100230).bak", BackupProof::NotChecked,
           BackupRunner::Restore},
          {"D:\\bak\\QV_Lodvik(2612110230).bak", BackupProof::Proven, BackupRunner::Restore},
          {run}},
         1,
         {}},
        {"another folder is not this one",
         {{"E:\\other\\QV_Lodvik(2612100230).bak"}, {run}},
         1,
         {}},
        {"a backup already gone is passed over",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak", BackupProof::Proven, BackupRunner::Nightly, 1,
           true},
          {"D:\\bak\\QV_Lodvik(2612110230).bak"},
          {run}},
         1,
         {"D:\\bak\\QV_Lodvik(2612110230).bak"}},
        {"fewer proven than keep: nothing goes",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak"}, {run}},
         3,
         {}},
        {"a file goes only when every set of it may",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak"},
          {"D:\\bak\\QV_Lodvik(2612110230).bak", BackupProof::Proven, BackupRunner::Nightly, 1},
          {"D:\\bak\\QV_Lodvik(2612110230).bak", BackupProof::Proven, BackupRunner::Nightly, 2},
          {run}},
         2,
         {"D:\\bak\\QV_Lodvik(2612100230).bak"}},
        {"the run's own backup not proven in the catalogue: nothing goes",
         {{"D:\\bak\\QV_Lodvik(2612100230).bak"},
          {"D:\\bak\\QV_Lodvik(2612110230).bak"},
          {run, BackupProof::Refused}},
         1,
         {}},
        {"keep 0 keeps everything", {{"D:\\bak\\QV_Lodvik(2612100230).bak"}, {run}}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Doomed(c.rows, run, c.keep), c.doomed);
    }
}

// The rule carried out on a real folder: the catalogue's proven backups
// beyond the newest go, files the catalogue does not know stay and are
// named once, a catalogued backup someone else removed or replaced is
// marked gone and gives up its place.
TEST(BackupRetentionTest, ALocalFolderKeepsWhatTheCatalogueDoesNotProve) {
    TempFolder program;
    TempFolder backups;
    // The catalogue lives in the program folder, apart from the backups folder the rule works on.
    const BackupCatalogue catalogue(program.folder());
    const auto made = [&](const QString& name, const QByteArray& bytes, BackupProof proof) {
        backups.write(name, bytes);
        CatalogueEntry row;
        row.mode = BackupMode::Access;
        row.path = backups.file(name);
        row.size = bytes.size();
        row.proof = proof;
        row.runner = BackupRunner::Nightly;
        ASSERT_TRUE(catalogue.record(row).ok());
    };
    // All five nights are recorded as proven in the order made, so night 0, the run's own backup,
    // is the newest.
    made("QV_Lodvik(261209023000).dat", "night -4", BackupProof::Proven);
    made("QV_Lodvik(261210023000).dat", "night -3", BackupProof::Proven);
    made("QV_Lodvik(261211023000).dat", "night -2", BackupProof::Proven);
    made("QV_Lodvik(261212023000).dat", "night -1", BackupProof::Proven);
    made("QV_Lodvik(261213023000).dat", "night 0", BackupProof::Proven);
    // Night -1's file was replaced by another of the same name; night -2's is gone.
    backups.write("QV_Lodvik(261212023000).dat", "a file of another size");
    // The catalogue now holds two rows whose files no longer match: one replaced by a file of
    // another size, one removed.
    QFile::remove(backups.file("QV_Lodvik(261211023000).dat"));
    // Made by hand, or before the catalogue: never the tool's to delete.
    backups.write("QV_Lodvik(250101010101).dat", "by hand");
    // The empty file has a valid Access name but no catalogue row, so it is reported as unknown,
    // not deleted.
    backups.write("QV_Lodvik(271231235959).dat", "");
    const QString run = backups.file("QV_Lodvik(261213023000).dat");
    const QDateTime now(QDate(2026, 12, 13), QTime(2, 31));

    // Traced: nights -1 and -2 are found gone and give up their places. The proven files left are
    // -4, -3 and 0; keep 2 keeps -3 and 0 and deletes -4.
    const RetentionReport first = KeepNewestBackups(
        catalogue, BackupMode::Access, run, 2, LocalBackupFolder(BackupMode::Access, run), now);
    ASSERT_TRUE(first.outcome.ok()) << first.outcome.reason().toStdString();
    EXPECT_EQ(first.foundGone, (QStringList{backups.file("QV_Lodvik(261212023000).dat"),
                                            backups.file("QV_Lodvik(261211023000).dat")}));
    EXPECT_EQ(first.deleted, QStringList{backups.file("QV_Lodvik(261209023000).dat")});
    QStringList unknown = first.unknown;
    unknown.sort();
    EXPECT_EQ(unknown, (QStringList{backups.file("QV_Lodvik(250101010101).dat"),
                                    backups.file("QV_Lodvik(271231235959).dat")}));
    // The replaced file of night -1 stays on disk even though its row is marked gone, and so do
    // both files the catalogue does not know.
    EXPECT_EQ(SortedEntries(backups),
              (QStringList{"QV_Lodvik(250101010101).dat", "QV_Lodvik(261210023000).dat",
                           "QV_Lodvik(261212023000).dat", "QV_Lodvik(261213023000).dat",
                           "QV_Lodvik(271231235959).dat"}));

    // A second run names nothing again and deletes nothing more.
    const RetentionReport second = KeepNewestBackups(
        catalogue, BackupMode::Access, run, 2, LocalBackupFolder(BackupMode::Access, run), now);
    // The unknown files are named only on the first run, and rows already marked gone are not
    // reported a second time.
    EXPECT_TRUE(second.outcome.ok());
    EXPECT_TRUE(second.unknown.isEmpty());
    EXPECT_TRUE(second.deleted.isEmpty());
    EXPECT_TRUE(second.foundGone.isEmpty());

    // Marking rows gone adds no rows: the five recorded rows are all there are.
    const QList<CatalogueEntry> rows = catalogue.entries().value();
    ASSERT_EQ(rows.size(), 5);
    // The reason names the keep count, and the gone time is the `now` passed to the run.
    EXPECT_EQ(rows.last().goneReason, QStringLiteral("--keep 2 删除"));
    EXPECT_EQ(rows.last().gone, now);
}

// A backup that failed its check is set aside under a name no rule takes for
// a backup; a file this machine cannot see is named, not touched.
TEST(BackupRetentionTest, FailedBackupIsRenamedOutOfTheBackupNames) {
    struct Case {
        const char* path;
        const char* failed;
    };
    // The marker goes before the last extension, or at the end when the name has none. The dot in
    // the folder `/bak.d` is not taken for an extension, and both separators are handled.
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
        // Takes the part after whichever separator comes last; `lastIndexOf` gives -1 when a
        // separator is absent, so the other one wins in `std::max`.
        const QString name =
            failed.mid(std::max(failed.lastIndexOf('/'), failed.lastIndexOf('\\')) + 1);
        EXPECT_FALSE(IsOwnBackupName(name, BackupKind::SqlServer));
        EXPECT_FALSE(IsOwnBackupName(name, BackupKind::Access));
    }

    // A file that exists locally is really renamed, and the message gives its new path.
    TempFolder folder;
    folder.write("QV_Lodvik(2612130215).bak", "refused by the server");
    EXPECT_EQ(SetAsideFailedBackup(folder.file("QV_Lodvik(2612130215).bak")),
              QStringLiteral("校验失败的备份文件已改名为：") +
                  folder.file("QV_Lodvik(2612130215)校验失败.bak"));
    EXPECT_EQ(SortedEntries(folder), QStringList{"QV_Lodvik(2612130215)校验失败.bak"});
    // A Windows path this machine cannot reach is left as it is, and the message names the file
    // without a new name.
    EXPECT_EQ(SetAsideFailedBackup("D:\\bak\\QV_Lodvik(2612130215).bak"),
              QStringLiteral("本机看不到该文件，未能改名；校验失败的备份文件是：D:\\bak\\QV_Lodvik("
                             "2612130215).bak"));
}
