/*
 * Checks the restore rules that need no server: the RESTORE DATABASE and FILELISTONLY texts, the
 * result sentences built from an outcome code, its reason, the chosen set and the safety backup
 * path, and the tab-separated log line. RestoreClosingText's text, given no safety path, becomes
 * the last field of RestoreLogLine. BackupLogLineText renders that line, and AppendBackupLogLine
 * appends it only to a log that already exists. Every expectation is an exact string, so any
 * change in the spacing or case of the generated SQL fails here.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "Gb18030.h"
#include "QtPrinters.h"
#include "RestoreRules.h"
#include "TempFolder.h"

namespace {

TEST(RestoreStatementTest, ReproducesTheWorkedExample) {
    // The data file path gives only its folder, C:\MSSQL\Data\. Each file's own name (a.mdf,
    // a_log.ldf) is taken from its old path and joined to that folder, the first file as MOVE and
    // the second as Move.
    EXPECT_EQ(RestoreStatement("QV_Lodvik", "D:\\bak\\QV_Lodvik(2406191530).bak", 1,
                               "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF", {"Dat", "E:\\old\\a.mdf"},
                               {"Lg", "E:\\old\\a_log.ldf"}),
              "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = N'D:\\bak\\QV_Lodvik(2406191530).bak' "
              "WITH FILE = 1, Replace, MOVE N'Dat' TO N'C:\\MSSQL\\Data\\a.mdf', Move N'Lg' TO "
              "N'C:\\MSSQL\\Data\\a_log.ldf'");
}

// With no data file path the targets are the bare names, and a slash-separated old path is reduced
// to its name as well.
TEST(RestoreStatementTest, AnEmptyDataFilePathLeavesBareFileNames) {
    EXPECT_EQ(RestoreStatement("QV_Lodvik", "x.bak", 3, "", {"Dat", "E:\\old\\a.mdf"},
                               {"Lg", "/var/opt/mssql/data/a_log.ldf"}),
              "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = N'x.bak' WITH FILE = 3, Replace, MOVE "
              "N'Dat' TO "
              "N'a.mdf', Move N'Lg' TO N'a_log.ldf'");
}

// The database name sits in double quotes with any inner double quote doubled. Every N'...'
// literal doubles its single quotes, in the data folder and in the file name taken from the old
// path alike.
TEST(RestoreStatementTest, EveryNameIsQuotedForItsPlace) {
    EXPECT_EQ(RestoreStatement("Q\"V", "D:\\it's.bak", 2, "C:\\da'ta\\x.MDF",
                               {"D'1", "E:\\o'ld\\a'.mdf"}, {"L", "E:\\b.ldf"}),
              "RESTORE DATABASE \"Q\"\"V\" FROM DISK = N'D:\\it''s.bak' WITH FILE = 2, Replace, "
              "MOVE N'D''1' "
              "TO N'C:\\da''ta\\a''.mdf', Move N'L' TO N'C:\\da''ta\\b.ldf'");
}

// Unlike RESTORE DATABASE, this text has no space between "=" and N', and the comparison keeps
// that.
TEST(FileListStatementTest, IsTheDesignedText) {
    EXPECT_EQ(
        FileListStatement("D:\\bak\\QV_Lodvik(2406191530).bak", 1),
        "RESTORE FILELISTONLY FROM DISK =N'D:\\bak\\QV_Lodvik(2406191530).bak' WITH FILE = 1");
    EXPECT_EQ(FileListStatement("D:\\o'k.bak", 2),
              "RESTORE FILELISTONLY FROM DISK =N'D:\\o''k.bak' WITH FILE = 2");
}

TEST(RestoreResultTextTest, NamesEachEndAndTheReasonOfAFailure) {
    EXPECT_EQ(RestoreResultText(RestoreCode::Succeeded), "数据库还原成功。");
    EXPECT_EQ(RestoreResultText(RestoreCode::Failed), "数据库还原失败。");
    EXPECT_EQ(RestoreResultText(RestoreCode::Declined), "数据库未还原。");
    // A reason is appended after a fixed label; a successful closing text adds the safety backup's
    // path.
    EXPECT_EQ(RestoreOutcomeText(RestoreOutcome(RestoreCode::Failed,
                                                "Exclusive access could not "
                                                "be obtained.")),
              "数据库还原失败。原因：Exclusive access could not be obtained.");
    EXPECT_EQ(RestoreClosingText(RestoreOutcome(), "D:\\bak\\x.bak"),
              "数据库还原成功。还原前的数据库已备份到：D:\\bak\\x.bak");
}

// The set restored is named in every end, so a person knows which of a
// file's backups replaced the database.
TEST(RestoreResultTextTest, NamesTheSetRestored) {
    const struct {
        int position;
        const char* finished;
        const char* text;
    } sets[] = {
        {2, "2026-12-13 02:30:15.000", "第 2 份，2026-12-13 02:30"},
        {1, "2026-12-13T02:30:15", "第 1 份，2026-12-13 02:30"},
        {3, "", "第 3 份"},
        {4, "Dec 13 2026  2:30AM", "第 4 份，Dec 13 2026  2:30AM"},
    };
    // ISO finish times, with a fraction or a T, are cut to "yyyy-MM-dd HH:mm". An empty one leaves
    // only the position. Text that is not read as a time is kept as given.
    for (const auto& set : sets)
        EXPECT_EQ(RestoreSetText(set.position, set.finished), set.text) << set.finished;

    const QString set = "第 2 份，2026-12-13 02:30";
    // The set text goes in full-width parentheses between the result and its full stop, before any
    // reason or safety path.
    EXPECT_EQ(
        RestoreClosingText(RestoreOutcome(), "D:\\bak\\x.bak", set),
        "数据库还原成功（第 2 份，2026-12-13 02:30）。还原前的数据库已备份到：D:\\bak\\x.bak");
    EXPECT_EQ(RestoreClosingText(RestoreOutcome(RestoreCode::Failed, "Exclusive access"), "", set),
              "数据库还原失败（第 2 份，2026-12-13 02:30）。原因：Exclusive access");
    // An empty reason adds no reason label at all.
    EXPECT_EQ(RestoreClosingText(RestoreOutcome(RestoreCode::Declined, {}), "", set),
              "数据库未还原（第 2 份，2026-12-13 02:30）。");
    // Declined because the backup before it failed: that backup's reason.
    const RestoreOutcome declined(RestoreCode::Declined,
                                  SafetyBackupFailedText("Access is denied"));
    EXPECT_EQ(
        RestoreClosingText(declined, "", set),
        "数据库未还原（第 2 份，2026-12-13 02:30）。原因：还原前备份当前数据库失败：Access is "
        "denied");
    // Fields are time to the second, database, backup path and the closing text built with no
    // safety path, so a success line ends at the result.
    EXPECT_EQ(BackupLogLineText(RestoreLogLine(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 1)),
                                               "QV_Lodvik", "D:\\bak\\x.bak", declined, set)),
              "2026-12-13 09:00:01\tQV_Lodvik\tD:\\bak\\x.bak\t" +
                  RestoreClosingText(declined, "", set));
    EXPECT_EQ(
        BackupLogLineText(RestoreLogLine(QDateTime(QDate(2026, 12, 13), QTime(9, 0, 1)),
                                         "QV_Lodvik", "D:\\bak\\x.bak", RestoreOutcome(), set)),
        "2026-12-13 09:00:01\tQV_Lodvik\tD:\\bak\\x.bak\t数据库还原成功（第 2 份，2026-12-13 "
        "02:30）。");
}

TEST(RestoreLogTest, AppendsOneGb18030LineToAnExistingLogOnly) {
    TempFolder program;
    const BackupLogLine line =
        RestoreLogLine(QDateTime(QDate(2024, 6, 19), QTime(15, 31, 2)), "QV_Lodvik",
                       "D:\\备份\\QV_Lodvik(2406191530).bak", RestoreOutcome());
    const QString text =
        "2024-06-19 15:31:02\tQV_Lodvik\tD:\\备份\\QV_Lodvik(2406191530).bak\t数据库还原成功。";
    EXPECT_EQ(BackupLogLineText(line), text);

    // A log nobody made is no failure: the tool never makes one.
    EXPECT_TRUE(AppendBackupLogLine(program.folder(), line).ok());
    // With no log folder the append reports success and creates nothing.
    EXPECT_FALSE(program.exists("log"));

    QDir().mkpath(program.file("log"));
    EXPECT_TRUE(AppendBackupLogLine(program.folder(), line).ok());
    // A log folder alone is not enough; the file itself must exist.
    EXPECT_FALSE(program.exists("log/backup.log"));

    program.write("log/backup.log", "earlier\r\n");
    EXPECT_TRUE(AppendBackupLogLine(program.folder(), line).ok());
    BackupLogLine second = line;
    second.text = "second";
    EXPECT_TRUE(AppendBackupLogLine(program.folder(), second).ok());
    // Each line is GB18030 and ends in CRLF after the earlier content; changing the text replaces
    // only the last field.
    EXPECT_EQ(program.read("log/backup.log"),
              "earlier\r\n" + toGb18030(text) + "\r\n" +
                  toGb18030(text.left(text.lastIndexOf('\t') + 1) + "second") + "\r\n");
}

// A log that is there and takes no line says so, with the system's words.
TEST(RestoreLogTest, ALogThatCannotBeWrittenSaysWhy) {
    TempFolder program;
    // A directory at the log's path makes opening it fail.
    ASSERT_TRUE(QDir().mkpath(program.file("log/backup.log")));  // a folder in its place
    const Outcome logged = AppendBackupLogLine(
        program.folder(), RestoreLogLine(QDateTime::currentDateTime(), "QV_Lodvik", "x.bak", {}));
    EXPECT_FALSE(logged.ok());
    EXPECT_TRUE(logged.reason().startsWith("无法写入日志 log/backup.log："))
        << logged.reason().toStdString();
    // The reason is longer than its fixed prefix, so the system's own text follows it.
    EXPECT_GT(logged.reason().size(), QString("无法写入日志 log/backup.log：").size());
}

TEST(RestoreLogTest, ControlCharactersInAFieldBecomeBlanks) {
    // A path typed with a line break must not forge a second line, nor a tab
    // shift the fields after it.
    const QString line = BackupLogLineText(
        RestoreLogLine(QDateTime(QDate(2024, 6, 19), QTime(15, 31, 2)), "QV\tLodvik",
                       "D:\\bak\r\n2024-06-19 15:31:03\tQV_Lodvik\tx.bak\t数据库还原成功。",
                       RestoreOutcome(RestoreCode::Failed, {})));
    // Each control character becomes one blank, so CR LF turns into two spaces and the tabs inside
    // a field no longer split it.
    EXPECT_EQ(line,
              "2024-06-19 15:31:02\tQV Lodvik\tD:\\bak  2024-06-19 15:31:03 QV_Lodvik x.bak "
              "数据库还原成功。\t数据库还原失败。");
    const char16_t controls[] = u"a\u0000b\u007fc\u0085d\u2028e 备";
    // The length is given explicitly, minus the literal's terminator, so the embedded NUL is kept.
    // NUL, DEL, U+0085 and U+2028 become blanks, while the ordinary space and the CJK character
    // stay.
    EXPECT_EQ(WithControlsAsBlanks(QString::fromUtf16(controls, std::size(controls) - 1)),
              QString::fromUtf16(u"a b c d e 备"));
}

}  // namespace
