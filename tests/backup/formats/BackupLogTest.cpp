// The lines of log/backup.log, read back by the one module that writes them:
// lines exactly as this tool writes them today (a restore's, a night's), as
// its older versions and the Windows tools wrote them, and what a line that
// is none of these reads as.
#include <gtest/gtest.h>

#include <QDir>
#include <optional>
#include <vector>

#include "BackupLog.h"
#include "Gb18030.h"
#include "LocalDateTime.h"
#include "QtPrinters.h"
#include "TempFolder.h"

// A line read back, as a failed check shows it.
void PrintTo(const BackupLogLine& line, std::ostream* out) {
    *out << line.when.toString(Qt::ISODate).toStdString() << " | " << line.database.toStdString()
         << " | " << line.backupFile.toStdString() << " | " << int(line.entry) << " | "
         << line.text.toStdString();
}

namespace {

struct Fixture {
    const char* what;
    const char* text;  // the line as it stands in the log, without CR LF
    BackupLogLine line;
};

// Every kind of line this tool writes, byte for byte.
const std::vector<Fixture>& WrittenToday() {
    static const std::vector<Fixture> fixtures = {
        {"restore",
         "2024-06-19 15:31:02\tQV_Lodvik\tD:\\备份\\QV_Lodvik(2406191530).bak\t数据库还原成功。",
         {Local(2024, 6, 19, 15, 31, 2), "QV_Lodvik", "D:\\备份\\QV_Lodvik(2406191530).bak",
          BackupLogEntry::Restore, "数据库还原成功。"}},
        {"restore of a set that failed",
         "2026-12-13 09:00:01\tQV_Lodvik\t/var/opt/mssql/x.bak\t数据库还原失败（第 2 "
         "份，2026-12-13 "
         "02:30）。原因：Exclusive access could not be obtained.",
         {Local(2026, 12, 13, 9, 0, 1), "QV_Lodvik", "/var/opt/mssql/x.bak",
          BackupLogEntry::Restore,
          "数据库还原失败（第 2 份，2026-12-13 02:30）。原因：Exclusive access could not be "
          "obtained."}},
        {"restore declined",
         "2026-12-13 09:00:01\tQV_Lodvik\tx.bak\t数据库未还原。",
         {Local(2026, 12, 13, 9, 0, 1), "QV_Lodvik", "x.bak", BackupLogEntry::Restore,
          "数据库未还原。"}},
        {"night proven",
         "2026-01-05 "
         "02:00:00\tQV_Lodvik\t/srv/bak/QV_Lodvik(260105020000).dat\t定时备份成功：数据库备份"
         "成功！（已校验）",
         {Local(2026, 1, 5, 2, 0, 0), "QV_Lodvik", "/srv/bak/QV_Lodvik(260105020000).dat",
          BackupLogEntry::NightlySucceeded, "数据库备份成功！（已校验）"}},
        {"night without a backup",
         "2026-01-05 02:00:00\tQV_Lodvik\t\t定时备份失败：数据库备份路径不能为空！（MySet.ini 的 "
         "DBBak/SQLBakPath）",
         {Local(2026, 1, 5, 2, 0, 0), "QV_Lodvik", "", BackupLogEntry::NightlyFailed,
          "数据库备份路径不能为空！（MySet.ini 的 DBBak/SQLBakPath）"}},
        {"night's deletion",
         "2026-01-05 "
         "02:00:01\tQV_Lodvik\t/srv/bak/QV_Lodvik(260101020000).dat\t定时备份：已删除旧备份"
         "（--keep 3）",
         {Local(2026, 1, 5, 2, 0, 1), "QV_Lodvik", "/srv/bak/QV_Lodvik(260101020000).dat",
          BackupLogEntry::NightlyNote, "已删除旧备份（--keep 3）"}},
    };
    return fixtures;
}

TEST(BackupLogTest, EachLineIsWrittenAsTodayAndReadBack) {
    for (const Fixture& f : WrittenToday()) {
        SCOPED_TRACE(f.what);
        const QString text = QString::fromUtf8(f.text);
        EXPECT_EQ(BackupLogLineText(f.line), text);
        EXPECT_EQ(ReadBackupLogLine(text), std::optional<BackupLogLine>(f.line));
    }
}

// Lines already in users' logs: the Windows tools wrote the line break alone;
// this tool's first restores wrote the same four fields as today.
TEST(BackupLogTest, LinesOfTheWindowsToolsAndOlderVersionsReadTheSame) {
    const std::vector<Fixture> fixtures = {
        {"Windows tools' restore", "", {}},
        {"first version's restore",
         "2024-06-19 15:31:02\tQV_Lodvik\tD:\\bak\\x.bak\t数据库还原失败。",
         {Local(2024, 6, 19, 15, 31, 2), "QV_Lodvik", "D:\\bak\\x.bak", BackupLogEntry::Restore,
          "数据库还原失败。"}},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.what);
        EXPECT_EQ(ReadBackupLogLine(QString::fromUtf8(f.text)),
                  std::optional<BackupLogLine>(f.line));
    }
}

TEST(BackupLogTest, OtherTextReadsAsNoLine) {
    for (const char* text : {
             "earlier",
             "2024-06-19 15:31:02\tQV_Lodvik\tx.bak",                     // three fields
             "2024-06-19 15:31:02\tQV\tLodvik\tx.bak\t数据库还原成功。",  // five
             "19.06.2024 15:31\tQV_Lodvik\tx.bak\t数据库还原成功。",      // another time
             "2024-02-30 15:31:02\tQV_Lodvik\tx.bak\t数据库还原成功。",   // no such day
         }) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ReadBackupLogLine(QString::fromUtf8(text)), std::nullopt);
    }
}

// What is appended to the file on disk, GB18030 with CR LF, reads back line
// for line after what was there; a field's line break or tab becomes a blank,
// so it can forge no line nor shift a field.
TEST(BackupLogTest, LinesAppendedToTheFileReadBackInOrder) {
    TempFolder program;
    QDir().mkpath(program.file("log"));
    program.write("log/backup.log", "\r\n");  // a Windows tool's restore
    std::vector<BackupLogLine> lines = {BackupLogLine{}};
    for (const Fixture& f : WrittenToday()) {
        ASSERT_TRUE(AppendBackupLogLine(program.folder(), f.line).ok());
        lines.push_back(f.line);
    }
    BackupLogLine forged{Local(2024, 6, 19, 15, 31, 2), "QV\tLodvik",
                         "D:\\bak\r\n2024-06-19 15:31:03\tQV_Lodvik\tx.bak\t数据库还原成功。",
                         BackupLogEntry::Restore, "数据库还原失败。"};
    ASSERT_TRUE(AppendBackupLogLine(program.folder(), forged).ok());
    forged.database = "QV Lodvik";
    forged.backupFile = "D:\\bak  2024-06-19 15:31:03 QV_Lodvik x.bak 数据库还原成功。";
    lines.push_back(forged);

    const QByteArray bytes = program.read("log/backup.log");
    ASSERT_TRUE(bytes.endsWith("\r\n"));
    const QStringList texts = fromGb18030(bytes.chopped(2)).split("\r\n");
    ASSERT_EQ(texts.size(), qsizetype(lines.size()));
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(texts[qsizetype(i)].toStdString());
        EXPECT_EQ(ReadBackupLogLine(texts[qsizetype(i)]), std::optional<BackupLogLine>(lines[i]));
    }
    // The Chinese text is GB18030 on disk, as the Windows tools' files are.
    EXPECT_TRUE(bytes.contains(toGb18030(QStringLiteral("定时备份成功："))));
}

TEST(BackupLogTest, WritingThenReadingRoundTrips) {
    for (const BackupLogEntry entry :
         {BackupLogEntry::Restore, BackupLogEntry::NightlySucceeded, BackupLogEntry::NightlyFailed,
          BackupLogEntry::NightlyNote}) {
        for (const char* file : {"", "/srv/bak/QV_Lodvik(260105020000).dat", "D:\\备份\\x.bak"}) {
            const BackupLogLine line{Local(2099, 12, 31, 23, 59, 59), "QV_Lodvik",
                                     QString::fromUtf8(file), entry, "文字 text：「」"};
            SCOPED_TRACE(BackupLogLineText(line).toStdString());
            EXPECT_EQ(ReadBackupLogLine(BackupLogLineText(line)),
                      std::optional<BackupLogLine>(line));
        }
    }
}

}  // namespace
