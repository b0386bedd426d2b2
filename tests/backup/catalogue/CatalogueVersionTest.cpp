#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QTimeZone>
#include <vector>

#include "BackupCatalogue.h"
#include "CatalogueSchema.h"
#include "QtPrinters.h"
#include "Sqlite3Shell.h"
#include "TempFolder.h"

using namespace catalogue_schema;

namespace {

// A catalogue as the users have it today, made by the program before the
// file kept its version: 24 backups, one of each mode, proof and runner,
// their times in two zones, two of them gone; four second copies, one
// replaced by a later copy of the same name, one failed, one gone; one
// unknown file noticed.
const QString kVersionOne = QStringLiteral(CATALOGUE_FIXTURES "/backup-catalogue-version1.sqlite");
const QString kNoticedUnknownFile = QStringLiteral("/srv/备份/QV_Lodvik(261130093000).dat");

QByteArray DigestOf(const QString& file) {
    return QCryptographicHash::hash(readFileBytes(file), QCryptographicHash::Sha256);
}

QDateTime Utc(int day, int hour, int minute) {
    return QDateTime(QDate(2026, 12, 1).addDays(day - 1), QTime(hour, minute), Qt::UTC);
}

// Every field, so a row that a change of the file lost or garbled shows.
void ExpectSameRows(const QList<CatalogueEntry>& before, const QList<CatalogueEntry>& after) {
    ASSERT_EQ(before.size(), after.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const CatalogueEntry& a = before[i];
        const CatalogueEntry& b = after[i];
        SCOPED_TRACE(a.id);
        EXPECT_EQ(a.id, b.id);
        EXPECT_EQ(a.mode, b.mode);
        EXPECT_EQ(a.database, b.database);
        EXPECT_EQ(a.path, b.path);
        EXPECT_EQ(a.position, b.position);
        EXPECT_EQ(a.started, b.started);
        EXPECT_EQ(a.finished, b.finished);
        EXPECT_EQ(a.serverFinished, b.serverFinished);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.sha256, b.sha256);
        EXPECT_EQ(a.serverChecksums, b.serverChecksums);
        EXPECT_EQ(a.proof, b.proof);
        EXPECT_EQ(a.reason, b.reason);
        EXPECT_EQ(a.notes, b.notes);
        EXPECT_EQ(a.runner, b.runner);
        EXPECT_EQ(a.gone, b.gone);
        EXPECT_EQ(a.goneReason, b.goneReason);
    }
}

CatalogueEntry NewNight() {
    CatalogueEntry row;
    row.mode = BackupMode::Access;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = QStringLiteral("/srv/备份/QV_Lodvik(261214023000).dat");
    row.started = row.finished = Utc(14, 2, 30);
    row.size = 4096;
    row.sha256 = QByteArray(32, 'n');
    row.proof = BackupProof::Proven;
    row.runner = BackupRunner::Nightly;
    return row;
}

// Brings the file up to schema in one transaction of a connection of its
// own, as the catalogue does before every call; gives why not.
QString PrepareAs(const QString& file, const Schema& schema) {
    const QString name = QStringLiteral("catalogue-version-test");
    QString why;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(file);
        EXPECT_TRUE(database.open());
        EXPECT_TRUE(database.transaction());
        why = PrepareCatalogue(database, CatalogueUse::Read, schema);
        if (why.isEmpty())
            EXPECT_TRUE(database.commit());
        else
            database.rollback();
        database.close();
    }
    QSqlDatabase::removeDatabase(name);
    return why;
}

}  // namespace

class CatalogueVersionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(QFile::copy(kVersionOne, FCatalogue.filePath()));
        QFile::setPermissions(FCatalogue.filePath(), QFile::ReadOwner | QFile::WriteOwner);
    }

    TempFolder FProgram;
    const BackupCatalogue FCatalogue{FProgram.folder()};
};

// Today's catalogue is read whole by this version without being changed,
// and its first write stamps the version and leaves every old row as it was.
TEST_F(CatalogueVersionTest, EveryRowOfTodaysCatalogueIsKeptAndItsFirstWriteStampsIt) {
    const QByteArray untouched = DigestOf(FCatalogue.filePath());
    const Result<QList<CatalogueEntry>> rows = FCatalogue.entries();
    ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
    ASSERT_EQ(rows.value().size(), 24);
    QSet<QString> kinds;
    for (const CatalogueEntry& row : rows.value()) {
        kinds.insert(ModeText(row.mode) + ProofText(row.proof) + RunnerText(row.runner));
        EXPECT_EQ(row.database, QStringLiteral("QV_Lodvik"));
        EXPECT_EQ(row.path.isEmpty(), row.proof == BackupProof::Failed) << row.id;
        EXPECT_EQ(row.size < 0, row.proof == BackupProof::Failed) << row.id;
        EXPECT_EQ(row.reason.isEmpty(), row.isProven()) << row.id;
    }
    EXPECT_EQ(kinds.size(), 24);

    const auto row = [&](qint64 id) { return rows.value()[rows.value().size() - id]; };
    EXPECT_EQ(row(1).mode, BackupMode::SqlServer);
    EXPECT_EQ(row(1).path, QStringLiteral("D:\\备份\\QV_Lodvik(261200230).bak"));
    EXPECT_EQ(row(1).serverFinished, QStringLiteral("2026-12-01 02:31:04.000"));
    EXPECT_TRUE(row(1).serverChecksums);
    EXPECT_EQ(row(1).gone, Utc(31, 2, 30));
    EXPECT_EQ(row(1).goneReason, QStringLiteral("超过保留份数，已删除"));
    EXPECT_EQ(row(2).notes, QStringLiteral("备份时数据库文件正被 QV_Lodvik.exe（进程 1）写入"));
    EXPECT_FALSE(row(2).serverChecksums);
    EXPECT_EQ(row(3).position, 3);
    EXPECT_EQ(row(3).started, QDateTime(QDate(2026, 12, 3), QTime(2, 30), QTimeZone(8 * 3600)));
    EXPECT_EQ(row(3).finished, row(3).started.addMSecs(65'014));
    EXPECT_EQ(row(13).mode, BackupMode::Access);
    EXPECT_EQ(row(13).sha256, QByteArray(32, char(12)));
    EXPECT_EQ(row(13).goneReason, QStringLiteral("备份目录中的备份已不在原处"));
    EXPECT_TRUE(row(14).isThere());

    const Result<QList<SecondCopyEntry>> copies = FCatalogue.secondCopies();
    ASSERT_TRUE(copies.ok());
    ASSERT_EQ(copies.value().size(), 4);
    const SecondCopyEntry& replaced = copies.value()[3];
    EXPECT_EQ(replaced.backupId, 14);
    EXPECT_EQ(replaced.target, QStringLiteral("sftp://backup@nas.local:22/srv/副本"));
    EXPECT_EQ(replaced.goneReason, QStringLiteral("被同名的新副本替换"));
    EXPECT_TRUE(copies.value()[2].isThere());
    EXPECT_EQ(copies.value()[2].sha256, QByteArray(32, char(114)));
    EXPECT_EQ(copies.value()[1].proof, BackupProof::Failed);
    EXPECT_EQ(copies.value()[1].reason,
              QStringLiteral("无法连接 127.0.0.1:2222（连接被拒绝或不可达）"));
    EXPECT_EQ(copies.value()[0].goneReason, QStringLiteral("超过保留份数，已删除"));
    EXPECT_EQ(DigestOf(FCatalogue.filePath()), untouched) << "a read changed the file";

    const Result<qint64> added = FCatalogue.record(NewNight());
    ASSERT_TRUE(added.ok()) << added.reason().toStdString();
    EXPECT_EQ(added.value(), 25);
    EXPECT_EQ(Sqlite3(FCatalogue.filePath(), "SELECT value FROM meta WHERE key = 'schema_version'"),
              QStringLiteral("1"));
    const Result<QList<CatalogueEntry>> afterwards = FCatalogue.entries();
    ASSERT_TRUE(afterwards.ok());
    ExpectSameRows(rows.value(), afterwards.value().mid(1));
    // The retention and the checks go on with the old rows.
    EXPECT_TRUE(
        FCatalogue.markGone(14, Utc(15, 2, 30), QStringLiteral("超过保留份数，已删除")).ok());
    EXPECT_FALSE(FCatalogue.noticeUnknownFile(kNoticedUnknownFile, Utc(15, 2, 30)).value());
    EXPECT_EQ(Sqlite3(FCatalogue.filePath(), "PRAGMA integrity_check"), QStringLiteral("ok"));
}

// A catalogue made fresh says its version from its first row on.
TEST(CatalogueFreshVersionTest, AFreshCatalogueSaysItsVersion) {
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    ASSERT_TRUE(catalogue.record(NewNight()).ok());
    EXPECT_EQ(Sqlite3(catalogue.filePath(), "SELECT key, value FROM meta"),
              QStringLiteral("schema_version|1"));
}

// A catalogue a later version of the program made (the office went back to
// this version) is read as far as this version knows it and never written:
// each write says why, and the file keeps every byte.
TEST_F(CatalogueVersionTest, ANewerCatalogueIsReadButNeverWritten) {
    Sqlite3(FCatalogue.filePath(),
            "CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);"
            "INSERT INTO meta VALUES ('schema_version', '7');"
            "ALTER TABLE backups ADD COLUMN held_by TEXT;");
    const QByteArray untouched = DigestOf(FCatalogue.filePath());

    const Result<QList<CatalogueEntry>> rows = FCatalogue.entries();
    ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
    EXPECT_EQ(rows.value().size(), 24);
    EXPECT_EQ(FCatalogue.secondCopies().value().size(), 4);

    const QString refused = CatalogueUnusableText(FProgram.folder()) +
                            QStringLiteral(
                                "备份记录是较新版本的程序建立的（第 7 版，本程序只认识到第 1 版），"
                                "本程序不改动它；请升级本程序");
    EXPECT_EQ(FCatalogue.record(NewNight()).reason(), refused);
    EXPECT_EQ(
        FCatalogue.markGone(1, Utc(15, 2, 30), QStringLiteral("超过保留份数，已删除")).reason(),
        refused);
    EXPECT_EQ(FCatalogue.noticeUnknownFile(QStringLiteral("/srv/x.dat"), Utc(15, 2, 30)).reason(),
              refused);
    SecondCopyEntry copy;
    copy.backupId = 24;
    copy.proof = BackupProof::Proven;
    EXPECT_EQ(FCatalogue.recordSecondCopy(copy).reason(), refused);
    EXPECT_EQ(DigestOf(FCatalogue.filePath()), untouched);
}

// The way a later version grows the file: its new table and its new column
// (with the version that brought it) are added to today's file in one
// transaction, every old row kept; a step the file refuses leaves the file
// as it was, and this version then reads the grown file but does not write it.
TEST_F(CatalogueVersionTest, ALaterVersionAddsItsTablesAndColumnsToAnOlderFile) {
    std::vector<Column> backups(std::begin(kBackupColumns), std::end(kBackupColumns));
    backups.push_back({"held_by", "TEXT", 2});
    const Column drillColumns[] = {{"id", "INTEGER PRIMARY KEY AUTOINCREMENT", 2},
                                   {"scratch_name", "TEXT NOT NULL", 2}};
    const Table versionTwoTables[] = {{kBackups, backups},
                                      {kSecondCopies, kSecondCopyColumns},
                                      {kUnknownFiles, kUnknownFileColumns},
                                      kMetaTable,
                                      {"drills", drillColumns, 2}};
    ASSERT_EQ(PrepareAs(FCatalogue.filePath(), {2, versionTwoTables}), QString());
    const QString file = FCatalogue.filePath();
    EXPECT_EQ(Sqlite3(file, "SELECT value FROM meta WHERE key = 'schema_version'"), "2");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM backups WHERE held_by IS NULL"), "24");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM drills"), "0");
    EXPECT_EQ(Sqlite3(file, "SELECT count(*) FROM second_copies"), "4");

    // Version 3 adds a column that old rows cannot fill: SQLite refuses it.
    backups.push_back({"drilled", "TEXT NOT NULL", 3});
    const Table versionThreeTables[] = {{kBackups, backups}, kMetaTable};
    const QByteArray atVersionTwo = DigestOf(file);
    const QString refused = PrepareAs(file, {3, versionThreeTables});
    EXPECT_TRUE(refused.contains("NOT NULL")) << refused.toStdString();
    EXPECT_EQ(DigestOf(file), atVersionTwo);

    EXPECT_EQ(FCatalogue.entries().value().size(), 24);
    EXPECT_EQ(FCatalogue.record(NewNight()).reason(),
              CatalogueUnusableText(FProgram.folder()) + NewerCatalogueText(2));
}
