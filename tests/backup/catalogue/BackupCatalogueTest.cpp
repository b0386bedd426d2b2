/*
 * Tests the SQLite catalogue that a program folder keeps of its backups and their second copies.
 * Two fixture rows are recorded, read back, marked gone and compared with what the sqlite3 shell
 * sees in the same file: a proven SQL Server nightly backup and a refused Access window copy.
 * Other tests spoil the file or its folder, kill a writer process mid-write, print the "--list"
 * text through PrintCatalogue, and chain several second copies under one backup. Every test makes
 * its own TempFolder, so no catalogue is shared between tests.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTextStream>
#include <csignal>

#include "BackupCatalogue.h"
#include "CatalogueListing.h"
#include "QtPrinters.h"
#include "Sqlite3Shell.h"
#include "TempFolder.h"

namespace {

CatalogueEntry SqlServerNight() {
    CatalogueEntry row;
    row.mode = BackupMode::SqlServer;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = QStringLiteral("D:\\备份\\QV_Lodvik(2612130230).bak");
    row.position = 2;
    row.started = QDateTime(QDate(2026, 12, 13), QTime(2, 30, 0));
    // The 250 ms in finished checks that milliseconds survive the round trip; the list prints only
    // 02:31:05, the finish time cut to whole seconds.
    row.finished = QDateTime(QDate(2026, 12, 13), QTime(2, 31, 5, 250));
    // serverFinished is the server's own text, so it is compared as a string and not as a
    // QDateTime.
    row.serverFinished = QStringLiteral("2026-12-13 02:31:04.000");
    // 3 << 20 is 3,145,728 bytes, which the list prints as "3.0 MB".
    row.size = 3 << 20;
    row.serverChecksums = true;
    row.proof = BackupProof::Proven;
    row.runner = BackupRunner::Nightly;
    return row;
}

// Position is left unset here; the shell query below expects 1 for this row, and the list shows no
// position after its path.
CatalogueEntry AccessCopy() {
    CatalogueEntry row;
    row.mode = BackupMode::Access;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = QStringLiteral("/srv/备份/QV_Lodvik(261213093000).dat");
    row.started = row.finished = QDateTime(QDate(2026, 12, 13), QTime(9, 30));
    // 1536 bytes is 1.5 × 1024, which the list prints as "1.5 KB".
    row.size = 1536;
    // Two bytes 00 ff plus 30 'a' make a 32-byte digest whose first byte is zero, so a digest cut
    // short or mangled on storage would not compare equal.
    row.sha256 = QByteArray::fromHex("00ff") + QByteArray(30, 'a');
    row.proof = BackupProof::Refused;
    row.reason = QStringLiteral("备份文件校验失败：无法读回");
    row.notes = QStringLiteral("备份时数据库文件正被 QV_Lodvik.exe（进程 7）写入，备份可能不一致");
    row.runner = BackupRunner::Window;
    return row;
}

}  // namespace

// What goes in comes back whole, newest first, and the file is an SQLite
// database any administrator can read with the sqlite3 shell.
TEST(BackupCatalogueTest, RowsComeBackWholeAndTheShellReadsThem) {
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    const Result<qint64> first = catalogue.record(SqlServerNight());
    const Result<qint64> second = catalogue.record(AccessCopy());
    ASSERT_TRUE(first.ok()) << first.reason().toStdString();
    ASSERT_TRUE(second.ok());
    // Ids follow insertion order, so the row recorded first has the smaller id.
    EXPECT_LT(first.value(), second.value());

    const Result<QList<CatalogueEntry>> rows = catalogue.entries();
    ASSERT_TRUE(rows.ok());
    ASSERT_EQ(rows.value().size(), 2);
    // entries() returns newest first, so the Access copy recorded second is at index 0.
    const CatalogueEntry& access = rows.value()[0];
    const CatalogueEntry& night = rows.value()[1];
    const CatalogueEntry expected = SqlServerNight();
    EXPECT_EQ(night.id, first.value());
    EXPECT_EQ(night.mode, BackupMode::SqlServer);
    EXPECT_EQ(night.path, expected.path);
    EXPECT_EQ(night.position, 2);
    EXPECT_EQ(night.started, expected.started);
    EXPECT_EQ(night.finished, expected.finished);
    EXPECT_EQ(night.serverFinished, expected.serverFinished);
    EXPECT_EQ(night.size, expected.size);
    EXPECT_TRUE(night.serverChecksums);
    EXPECT_TRUE(night.isProven());
    EXPECT_TRUE(night.isThere());
    EXPECT_EQ(night.runner, BackupRunner::Nightly);
    EXPECT_EQ(access.sha256, AccessCopy().sha256);
    EXPECT_EQ(access.proof, BackupProof::Refused);
    EXPECT_EQ(access.reason, AccessCopy().reason);
    EXPECT_EQ(access.notes, AccessCopy().notes);
    EXPECT_EQ(access.runner, BackupRunner::Window);

    const QDateTime deleted(QDate(2026, 12, 20), QTime(2, 31));
    // markGone keeps the row in the list with a gone time; latest(Nightly) still returns it, so
    // latest does not skip gone rows.
    ASSERT_TRUE(catalogue.markGone(first.value(), deleted, QStringLiteral("--keep 2 删除")).ok());
    const CatalogueEntry gone = catalogue.entries().value()[1];
    EXPECT_FALSE(gone.isThere());
    EXPECT_EQ(gone.gone, deleted);
    const std::optional<CatalogueEntry> latest = catalogue.latest(BackupRunner::Nightly).value();
    ASSERT_TRUE(latest.has_value());
    EXPECT_EQ(latest->id, first.value());

    // The shell sees modes, proofs and runners stored as lowercase words, and ordering by id gives
    // oldest first, the reverse of entries().
    EXPECT_EQ(Sqlite3(catalogue.filePath(),
                      "SELECT mode, path, position, proof, runner FROM backups ORDER BY id"),
              QStringLiteral("sqlserver|D:\\备份\\QV_Lodvik(2612130230).bak|2|proven|nightly\n"
                             "access|/srv/备份/QV_Lodvik(261213093000).dat|1|refused|window"));
    EXPECT_EQ(Sqlite3(catalogue.filePath(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// A file with a backup's name that the catalogue does not know is named the
// first time it is seen, not every night after.
TEST(BackupCatalogueTest, AnUnknownFileIsNoticedOnce) {
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    const QDateTime now(QDate(2026, 12, 13), QTime(2, 30));
    // Only the first sighting of a path returns true; a path differing in one digit counts as new.
    EXPECT_TRUE(catalogue.noticeUnknownFile("/bak/QV_Lodvik(250101010101).dat", now).value());
    EXPECT_FALSE(catalogue.noticeUnknownFile("/bak/QV_Lodvik(250101010101).dat", now).value());
    EXPECT_TRUE(catalogue.noticeUnknownFile("/bak/QV_Lodvik(250101010102).dat", now).value());
}

// A catalogue that cannot be made or read says which file and why.
TEST(BackupCatalogueTest, AnUnusableCatalogueSaysWhy) {
    struct Case {
        const char* name;
        std::function<void(const TempFolder&)> spoil;
    };
    // Each case spoils the folder before the catalogue is built; construction itself does not
    // fail, and the error only appears on the first record.
    const std::vector<Case> cases = {
        {"not a database",
         [](const TempFolder& f) { f.write("backup-catalogue.sqlite", QByteArray(8192, 'x')); }},
        {"a folder in its place",
         [](const TempFolder& f) { QDir().mkpath(f.file("backup-catalogue.sqlite")); }},
        {"no program folder", [](const TempFolder& f) { QDir(f.path()).removeRecursively(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        c.spoil(program);
        const BackupCatalogue catalogue(program.folder());
        const Result<qint64> recorded = catalogue.record(SqlServerNight());
        ASSERT_FALSE(recorded.ok());
        // The reason must start with the common unusable-catalogue text naming the folder and be
        // longer than it, so a cause always follows the prefix.
        EXPECT_TRUE(recorded.reason().startsWith(CatalogueUnusableText(program.folder())))
            << recorded.reason().toStdString();
        EXPECT_GT(recorded.reason().size(), CatalogueUnusableText(program.folder()).size());
        // Reads fail as well as writes, so a broken file is never shown as an empty catalogue.
        EXPECT_FALSE(catalogue.entries().ok());
    }
}

// A writer killed at any moment leaves a catalogue that opens with every row
// it had committed.
TEST(BackupCatalogueTest, AKillDuringAWriteKeepsEveryEarlierRow) {
    // Three rounds kill the writer after at least 20, 37 and 54 reported rows. The writer prints
    // one id per committed row; each read waits up to 30 s, so a writer that goes quiet ends the
    // loop early.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempFolder program;
        QProcess writer;
        writer.start(QStringLiteral(CATALOGUE_WRITER), {program.folder()});
        ASSERT_TRUE(writer.waitForStarted());
        QList<qint64> committed;
        // Killed after a different number of rows each round, mid-transaction
        // as likely as not.
        while (committed.size() < 20 + round * 17 && writer.waitForReadyRead(30000))
            while (writer.canReadLine()) committed << writer.readLine().trimmed().toLongLong();
        ::kill(pid_t(writer.processId()), SIGKILL);
        // Lines still buffered after the SIGKILL were printed before the kill, so they also count
        // as committed.
        writer.waitForFinished();
        while (writer.canReadLine()) committed << writer.readLine().trimmed().toLongLong();

        // A fresh BackupCatalogue on the same folder opens the file the killed process left.
        const Result<QList<CatalogueEntry>> rows = BackupCatalogue(program.folder()).entries();
        ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
        QList<qint64> found;
        for (const CatalogueEntry& row : rows.value()) found << row.id;
        // Every reported id must be present; extra rows are allowed, since a row can commit before
        // its id is printed.
        for (const qint64 id : committed) EXPECT_TRUE(found.contains(id)) << id;
        EXPECT_EQ(Sqlite3(CatalogueFilePath(program.folder()), "PRAGMA integrity_check"),
                  QStringLiteral("ok"));
    }
}

// "--list": one line per backup, newest first, with its proof and what
// became of it.
TEST(BackupCatalogueTest, TheListShowsEachBackupWithItsProof) {
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    QString printed;
    QString errors;
    QTextStream out(&printed);
    QTextStream err(&errors);
    // With no file yet, PrintCatalogue still returns 0. It writes nothing to out, only a line
    // naming the file path to err.
    EXPECT_EQ(PrintCatalogue(program.folder(), out, err), 0);
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(errors.trimmed(),
              QStringLiteral("备份目录里还没有备份：") + CatalogueFilePath(program.folder()));
    errors.clear();
    // Neither building the catalogue at the top nor listing it creates the file; only a record
    // does.
    EXPECT_FALSE(QFile::exists(CatalogueFilePath(program.folder())));

    const qint64 night = catalogue.record(SqlServerNight()).value();
    ASSERT_TRUE(catalogue
                    .markGone(night, QDateTime(QDate(2026, 12, 20), QTime(2, 31)),
                              QStringLiteral("--keep 2 删除"))
                    .ok());
    ASSERT_TRUE(catalogue.record(AccessCopy()).ok());
    // This failed entry has no path and no size, and the list prints placeholders in both columns.
    CatalogueEntry failed;
    failed.mode = BackupMode::SqlServer;
    failed.started = failed.finished = QDateTime(QDate(2026, 12, 14), QTime(2, 30));
    failed.proof = BackupProof::Failed;
    failed.reason = QStringLiteral("备份失败：服务器 15 秒没有应答");
    failed.runner = BackupRunner::Nightly;
    ASSERT_TRUE(catalogue.record(failed).ok());

    printed.clear();
    EXPECT_EQ(PrintCatalogue(program.folder(), out, err), 0);
    // Columns are tab-separated: time, mode and runner, path, size, proof, and what became of the
    // row. The time shown is the finish time, and the rows run newest first. A row with no notes
    // that is not gone ends with an empty last column, hence the trailing tab.
    EXPECT_EQ(
        printed.split('\n', Qt::SkipEmptyParts),
        (QStringList{
            "2026-12-14 02:30:00\tSQL Server 定时\t（没有备份文件）\t未知\t失败：备份失败：服务器 "
            "15 秒没有应答\t",
            "2026-12-13 09:30:00\tAccess 窗口\t/srv/备份/QV_Lodvik(261213093000).dat\t1.5 "
            "KB\t校验未通过：备份文件校验失败：无法读回\t备份时数据库文件正被 "
            "QV_Lodvik.exe（进程 7）写入，备份可能不一致",
            "2026-12-13 02:31:05\tSQL Server 定时\tD:\\备份\\QV_Lodvik(2612130230).bak（第 2 "
            "份）\t3.0 MB\t已校验（含页校验和）\t2026-12-20 02:31:00 已删除（--keep 2 删除）",
        }));
    EXPECT_TRUE(errors.isEmpty());
}

namespace {
// Only a copy that is not proven gets a reason. location is the target with port 22 added,
// followed by the name.
SecondCopyEntry CopyOf(qint64 backupId, const char* name, BackupProof proof, QTime at) {
    SecondCopyEntry copy;
    copy.backupId = backupId;
    copy.target = QStringLiteral("sftp://backup@nas/srv/dormivo");
    copy.name = QString::fromUtf8(name);
    copy.location = QStringLiteral("sftp://backup@nas:22/srv/dormivo/") + copy.name;
    copy.started = copy.finished = QDateTime(QDate(2026, 12, 13), at);
    copy.size = 2048;
    copy.sha256 = QByteArray(32, '\x5a');
    copy.proof = proof;
    if (proof != BackupProof::Proven) copy.reason = QStringLiteral("无法连接 nas:22");
    return copy;
}
}  // namespace

// Each second copy is a row of its own under its backup: a failed one with
// its reason, a proven one with its digest; a proven copy under a name
// already on the target marks the copy it replaced there gone. "--list" shows
// them under their backup, and the window's start status names a night whose
// second copy failed.
TEST(BackupCatalogueTest, SecondCopiesStandUnderTheirBackup) {
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    const qint64 night = catalogue.record(SqlServerNight()).value();
    // All three copies share one name, so a later proven copy replaces an earlier one on the
    // target.
    const char* name = "QV_Lodvik(2612130230).bak";
    const qint64 failed =
        catalogue.recordSecondCopy(CopyOf(night, name, BackupProof::Failed, QTime(2, 32))).value();
    // After a failed copy, the status names the nightly backup's finish time and the copy's
    // reason. A later proven copy of the same backup clears it to an empty string.
    EXPECT_EQ(LastNightlyBackupStatus(program.folder()),
              QStringLiteral("上次定时备份（2026-12-13 02:31:05）的第二份失败：无法连接 nas:22"));
    const qint64 first =
        catalogue.recordSecondCopy(CopyOf(night, name, BackupProof::Proven, QTime(2, 40))).value();
    EXPECT_EQ(LastNightlyBackupStatus(program.folder()), QString());
    const qint64 second =
        catalogue.recordSecondCopy(CopyOf(night, name, BackupProof::Proven, QTime(2, 50))).value();

    // secondCopies() returns newest first, so the last copy recorded is at index 0.
    const Result<QList<SecondCopyEntry>> copies = catalogue.secondCopies();
    ASSERT_TRUE(copies.ok()) << copies.reason().toStdString();
    ASSERT_EQ(copies.value().size(), 3);
    EXPECT_EQ(copies.value()[0].id, second);
    EXPECT_EQ(copies.value()[0].sha256, QByteArray(32, '\x5a'));
    EXPECT_TRUE(copies.value()[0].isThere());
    EXPECT_EQ(copies.value()[1].id, first);
    EXPECT_FALSE(copies.value()[1].isThere());
    EXPECT_EQ(copies.value()[1].goneReason, QStringLiteral("被同名的新副本替换"));
    EXPECT_EQ(copies.value()[2].id, failed);
    EXPECT_EQ(copies.value()[2].reason, QStringLiteral("无法连接 nas:22"));
    // The failed copy under the same name is not marked gone by the proven copies that follow;
    // only the earlier proven copy is replaced.
    EXPECT_TRUE(copies.value()[2].isThere());

    ASSERT_TRUE(catalogue
                    .markSecondCopyGone(second, QDateTime(QDate(2026, 12, 20), QTime(2, 51)),
                                        QStringLiteral("--keep 2 删除"))
                    .ok());
    // A copy that is not gone has an empty gone_reason field in the shell output.
    EXPECT_EQ(Sqlite3(catalogue.filePath(),
                      "SELECT backup_id, proof, gone_reason FROM second_copies ORDER BY id"),
              QStringLiteral("%1|failed|\n%1|proven|被同名的新副本替换\n%1|proven|--keep 2 删除")
                  .arg(night));

    QString printed;
    QString errors;
    QTextStream out(&printed);
    QTextStream err(&errors);
    EXPECT_EQ(PrintCatalogue(program.folder(), out, err), 0);
    const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    // The backup comes first and its three copies follow beneath it, newest first. lines[2], the
    // replaced copy, is not checked.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("2026-12-13 02:31:05\tSQL Server 定时"));
    // Copy lines print "第二份" in the mode column and the full location. Their 2048 bytes print as
    // "2.0 KB".
    EXPECT_EQ(lines[1],
              "2026-12-13 02:50:00\t第二份\tsftp://backup@nas:22/srv/dormivo/"
              "QV_Lodvik(2612130230).bak\t2.0 KB\t已校验\t2026-12-20 02:51:00 已删除（--keep 2 删除）");
    EXPECT_EQ(lines[3],
              "2026-12-13 02:32:00\t第二份\tsftp://backup@nas:22/srv/dormivo/"
              "QV_Lodvik(2612130230).bak\t2.0 KB\t失败：无法连接 nas:22\t");
}
