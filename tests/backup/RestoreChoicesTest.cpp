// What the restore pickers offer from the backup catalogue, read from a real
// catalogue filled as the backups fill it.
#include <gtest/gtest.h>

#include "BackupCatalogue.h"
#include "QtPrinters.h"
#include "RestoreChoices.h"
#include "TempFolder.h"

namespace {

QDateTime At(const char* text) {
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

CatalogueEntry AccessRow(const QString& path, const char* finished, BackupProof proof) {
    CatalogueEntry row;
    row.mode = BackupMode::Access;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = path;
    row.started = At(finished).addSecs(-40);
    row.finished = At(finished);
    row.size = 64 << 20;
    row.proof = proof;
    row.runner = BackupRunner::Nightly;
    return row;
}

CatalogueEntry ServerRow(const QString& path, int position, BackupProof proof) {
    CatalogueEntry row;
    row.mode = BackupMode::SqlServer;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = path;
    row.position = position;
    row.started = At("2026-12-13T02:30:00");
    row.finished = At("2026-12-13T02:31:00");
    row.proof = proof;
    return row;
}

}  // namespace

// Only backups whose file is still here are offered, newest first, each with
// its full date and time, its size, its proof, who made it and its notes.
TEST(RestoreChoicesTest, AccessBackupsStillHereNewestFirst) {
    TempFolder program;
    TempFolder backups;
    backups.write("a.dat", "a");
    backups.write("b.dat", "b");
    backups.write("gone.dat", "g");
    backups.write("sql.bak", "s");
    const BackupCatalogue catalogue(program.folder());

    CatalogueEntry older =
        AccessRow(backups.file("a.dat"), "2026-12-12T23:59:58", BackupProof::Proven);
    CatalogueEntry failed =
        AccessRow(QStringLiteral(""), "2026-12-13T01:00:00", BackupProof::Failed);
    failed.reason = QStringLiteral("磁盘已满");
    CatalogueEntry deleted =
        AccessRow(backups.file("gone.dat"), "2026-12-13T01:30:00", BackupProof::Proven);
    CatalogueEntry missing =
        AccessRow(backups.file("moved.dat"), "2026-12-13T01:40:00", BackupProof::Proven);
    CatalogueEntry server = ServerRow(backups.file("sql.bak"), 1, BackupProof::Proven);
    CatalogueEntry newer =
        AccessRow(backups.file("b.dat"), "2026-12-13T02:30:15", BackupProof::Refused);
    newer.runner = BackupRunner::Window;
    newer.size = 1536;
    newer.notes = QStringLiteral("备份时有程序正在写入数据文件");
    newer.reason = QStringLiteral("读回的内容与数据文件不同");
    for (const CatalogueEntry& row : {older, failed, deleted, missing, server, newer}) {
        const Result<qint64> recorded = catalogue.record(row);
        ASSERT_TRUE(recorded.ok()) << recorded.reason().toStdString();
    }
    const Result<QList<CatalogueEntry>> rows = catalogue.entries();
    ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
    ASSERT_TRUE(catalogue
                    .markGone(rows.value()[3].id, QDateTime::currentDateTime(),
                              QStringLiteral("保留期已过"))
                    .ok());

    QList<QStringList> shown;
    for (const AccessRestoreChoice& choice : AccessRestoreChoices(catalogue.entries().value()))
        shown << choice.cells();
    EXPECT_EQ(shown,
              (QList<QStringList>{
                  {"2026-12-13 02:30:15", "1.5 KB", "校验未通过", "窗口",
                   "备份时有程序正在写入数据文件；读回的内容与数据文件不同", backups.file("b.dat")},
                  {"2026-12-12 23:59:58", "64.0 MB", "已校验", "定时", "", backups.file("a.dat")},
              }));
    EXPECT_EQ(AccessRestoreChoiceHeaders().size(), shown[0].size());
}

// Looking for backups in a program folder without a catalogue makes none.
TEST(RestoreChoicesTest, NoCatalogueOffersNothingAndMakesNone) {
    TempFolder program;
    const Result<QList<CatalogueEntry>> rows = CatalogueRows(program.folder());
    ASSERT_TRUE(rows.ok());
    EXPECT_TRUE(rows.value().isEmpty());
    EXPECT_FALSE(program.exists("backup-catalogue.sqlite"));
}

// A set of the server's history is marked only by a SQL Server row of the
// very same path and position that was read back.
TEST(RestoreChoicesTest, HistoryMarksOnlyTheSameSetReadBack) {
    const QString file = QStringLiteral("D:\\bak\\QV_Lodvik(2612130230).bak");
    TempFolder program;
    const BackupCatalogue catalogue(program.folder());
    CatalogueEntry accessOfSamePath = AccessRow(file, "2026-12-13T02:00:00", BackupProof::Proven);
    accessOfSamePath.position = 3;
    for (const CatalogueEntry& row :
         {ServerRow(file, 1, BackupProof::Proven), ServerRow(file, 2, BackupProof::Refused),
          ServerRow(file, 4, BackupProof::NotChecked), ServerRow(file, 5, BackupProof::Failed),
          accessOfSamePath})
        ASSERT_TRUE(catalogue.record(row).ok());
    const QList<CatalogueEntry> rows = catalogue.entries().value();
    const struct {
        QString path;
        int position;
        QString mark;
    } cases[] = {
        {file, 1, QStringLiteral("已校验")},
        {file, 2, QStringLiteral("校验未通过")},
        {file, 3, QString()},  // only an Access copy of that name
        {file, 4, QString()},  // never read back
        {file, 5, QString()},
        {file, 6, QString()},
        {file.toLower(), 1, QString()},
        {file + ' ', 1, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HistoryMark(rows, c.path, c.position), c.mark)
            << c.path.toStdString() << " " << c.position;
}
