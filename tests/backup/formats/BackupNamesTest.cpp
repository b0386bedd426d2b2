// Every backup name Safrendo writes, read back by the one module that owns
// them: the names exactly as this tool writes them today, as its older
// versions and the Windows tools wrote them, and names it never gives.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "BackupNames.h"
#include "LocalDateTime.h"
#include "QtPrinters.h"

// A name read back, as a failed check shows it.
void PrintTo(const BackupName& name, std::ostream* out) {
    *out << int(name.kind) << ' ' << name.database.toStdString() << " (" << name.stamp.toStdString()
         << ") " << name.made.toString(Qt::ISODate).toStdString()
         << (name.failedCheck ? " failed" : "");
}

namespace {

// The name after the last separator of either kind.
QString NamePart(const QString& path) {
    return path.mid(std::max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}

BackupName Name(BackupNameKind kind, const char* stamp, const QDateTime& made,
                bool failedCheck = false, const char* database = "QV_Lodvik") {
    return {kind, QString::fromUtf8(database), QString::fromUtf8(stamp), made, failedCheck};
}

// The bytes of each name as the current code writes it, and what reading it
// gives.
TEST(BackupNamesTest, EachNameIsWrittenAsTodayAndReadBack) {
    const QDateTime june19 = Local(2024, 6, 19, 15, 30, 59);
    const QDateTime march5 = Local(2008, 3, 5, 14, 7, 9);
    const struct Case {
        const char* what;
        QString written;
        const char* bytes;
        BackupName read;
    } cases[] = {
        {"SQL Server backup", SqlServerBackupName("QV_Lodvik", june19), "QV_Lodvik(2406191530).bak",
         Name(BackupNameKind::SqlServer, "2406191530", Local(2024, 6, 19, 15, 30))},
        {"SQL Server safety backup", SqlServerSafetyBackupName("QV_Lodvik", june19),
         "QV_Lodvik(还原前2406191530).bak",
         Name(BackupNameKind::SqlServerSafety, "2406191530", Local(2024, 6, 19, 15, 30))},
        {"SQL Server backup of another database", SqlServerBackupName("Other db", june19),
         "Other db(2406191530).bak",
         Name(BackupNameKind::SqlServer, "2406191530", Local(2024, 6, 19, 15, 30), false,
              "Other db")},
        {"Access backup", AccessBackupFileName("/srv/bak", march5),
         "/srv/bak/QV_Lodvik(080305140709).dat",
         Name(BackupNameKind::Access, "080305140709", march5)},
        {"Access backup in the root", AccessBackupFileName("/", march5),
         "//QV_Lodvik(080305140709).dat", Name(BackupNameKind::Access, "080305140709", march5)},
        {"Access safety copy", AccessSafetyCopyName("/prog/database/QV_Lodvik.dat", march5),
         "/prog/database/QV_Lodvik(还原前080305140709).dat",
         Name(BackupNameKind::AccessSafety, "080305140709", march5)},
        {"SQL Server backup set aside", FailedBackupPath("D:\\bak\\QV_Lodvik(2612130215).bak"),
         "D:\\bak\\QV_Lodvik(2612130215)校验失败.bak",
         Name(BackupNameKind::SqlServer, "2612130215", Local(2026, 12, 13, 2, 15), true)},
        {"server's backup set aside", FailedBackupPath("/var/opt/mssql/QV_Lodvik(2612130215).bak"),
         "/var/opt/mssql/QV_Lodvik(2612130215)校验失败.bak",
         Name(BackupNameKind::SqlServer, "2612130215", Local(2026, 12, 13, 2, 15), true)},
        {"Access copy set aside", FailedBackupPath("/bak/QV_Lodvik(261213021500).dat"),
         "/bak/QV_Lodvik(261213021500)校验失败.dat",
         Name(BackupNameKind::Access, "261213021500", Local(2026, 12, 13, 2, 15), true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.written, QString::fromUtf8(c.bytes));
        EXPECT_EQ(ReadBackupName(NamePart(c.written)), std::optional<BackupName>(c.read));
    }
}

// Names on disk before this tool, or before this module: the Windows tools'
// (a SQL Server backup stamped to the minute, an Access copy to the second,
// into a drive root with its doubled separator) and this tool's older ones,
// whose shape never changed.
TEST(BackupNamesTest, NamesOfTheWindowsToolsAndOlderVersionsReadTheSame) {
    const struct Case {
        const char* path;
        std::optional<BackupName> read;
    } cases[] = {
        {"D:\\bak\\QV_Lodvik(2406191530).bak",
         Name(BackupNameKind::SqlServer, "2406191530", Local(2024, 6, 19, 15, 30))},
        {"C:\\\\QV_Lodvik(080305140709).dat",
         Name(BackupNameKind::Access, "080305140709", Local(2008, 3, 5, 14, 7, 9))},
        {"D:\\bak\\QV_Lodvik(还原前2406191530).bak",
         Name(BackupNameKind::SqlServerSafety, "2406191530", Local(2024, 6, 19, 15, 30))},
        {"/prog/database/QV_Lodvik(还原前261213010203).dat",
         Name(BackupNameKind::AccessSafety, "261213010203", Local(2026, 12, 13, 1, 2, 3))},
        // Digits that name no time are still the name.
        {"QV_Lodvik(9913322599).bak", Name(BackupNameKind::SqlServer, "9913322599", {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ReadBackupName(NamePart(QString::fromUtf8(c.path))), c.read);
    }
}

TEST(BackupNamesTest, NamesThisToolNeverGivesReadAsNone) {
    for (const char* name : {
             "QV_Lodvik(240619153).bak",         // a digit short
             "QV_Lodvik(24061915300).bak",       // one too many
             "QV_Lodvik(240619153000).bak",      // an Access stamp on a SQL Server backup
             "QV_Lodvik(2406191530).dat",        // and the other way round
             "QV_Lodvik(2406191530).bak.old",    // renamed by hand
             "QV_Lodvik(2406191530).BAK",        // another case
             "QV_Lodvik(24061915३0).bak",        // another script's digit
             "QV_Lodvik(2406191530)copy.bak",    // a mark of nobody's
             "QV_Lodvik(还原后2406191530).bak",  // nor here
             "Other(240619153000).dat",          // an Access copy is of QV_Lodvik.dat
             "(2406191530).bak",                 // no database
             "QV_Lodvik.dat",
             "backup/QV_Lodvik(2406191530).bak",  // a path, not a name
             "",
         }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(ReadBackupName(QString::fromUtf8(name)), std::nullopt);
    }
}

// Written at any time, a name reads back to that time (to its minute or
// second) and kind; set aside, it still does, marked failed.
TEST(BackupNamesTest, WritingThenReadingRoundTrips) {
    const std::vector<QDateTime> times = {
        Local(2000, 1, 1, 0, 0, 0),
        Local(2024, 2, 29, 23, 59, 59),
        Local(2026, 12, 13, 2, 30, 7),
        Local(2099, 12, 31, 12, 0, 1),
    };
    for (const QDateTime& time : times) {
        SCOPED_TRACE(time.toString(Qt::ISODate).toStdString());
        const QDateTime minute(time.date(), QTime(time.time().hour(), time.time().minute()));
        const struct {
            QString path;
            BackupNameKind kind;
            QDateTime made;
        } written[] = {
            {"D:\\bak\\" + SqlServerBackupName("QV_Lodvik", time), BackupNameKind::SqlServer,
             minute},
            {"/srv/" + SqlServerSafetyBackupName("QV_Lodvik", time),
             BackupNameKind::SqlServerSafety, minute},
            {AccessBackupFileName("/srv/bak", time), BackupNameKind::Access, time},
            {AccessSafetyCopyName("/p/database/QV_Lodvik.dat", time), BackupNameKind::AccessSafety,
             time},
        };
        for (const auto& w : written) {
            SCOPED_TRACE(w.path.toStdString());
            for (const bool failed : {false, true}) {
                const QString path = failed ? FailedBackupPath(w.path) : w.path;
                const std::optional<BackupName> read = ReadBackupName(NamePart(path));
                ASSERT_TRUE(read.has_value()) << path.toStdString();
                EXPECT_EQ(read->kind, w.kind);
                EXPECT_EQ(read->database, "QV_Lodvik");
                EXPECT_EQ(read->made, w.made);
                EXPECT_EQ(read->failedCheck, failed);
            }
        }
    }
}

TEST(BackupNamesTest, SetAsideMarkGoesBeforeTheExtensionOfTheNameOnly) {
    EXPECT_EQ(FailedBackupPath("/bak.d/noextension"),
              QString::fromUtf8("/bak.d/noextension校验失败"));
    EXPECT_EQ(FailedBackupPath("D:\\bak.d\\x"), QString::fromUtf8("D:\\bak.d\\x校验失败"));
}

TEST(BackupNamesTest, TheServerPickerListsBakFilesInAnyCase) {
    EXPECT_TRUE(IsSqlServerBackupFileType("QV_Lodvik(2406191530).bak"));
    EXPECT_TRUE(IsSqlServerBackupFileType("OLD.BAK"));
    EXPECT_FALSE(IsSqlServerBackupFileType("QV_Lodvik(080305140709).dat"));
    EXPECT_FALSE(IsSqlServerBackupFileType("x.bak.old"));
    EXPECT_EQ(SqlServerBackupFilePattern(), "*.bak");
    EXPECT_EQ(AccessBackupFilePattern(), "*.dat");
}

}  // namespace
