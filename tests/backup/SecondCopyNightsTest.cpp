// Nights of the built tool with a second target: the copies there, what the
// catalogue says of them, --keep on both sides, and a copy that fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "NightlyProgramFolder.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

QStringList FilesIn(const QString& folder) {
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    return names;
}

// The "--list" lines of second copies.
QStringList SecondCopyLines(const ProgramFolder& folder) {
    QStringList lines;
    for (const QString& line : folder.run({"--list"}, QString()).out.split('\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("\t第二份\t"))) lines << line;
    return lines;
}

void AddSecondCopy(const ProgramFolder& folder, const QByteArray& keys) {
    folder.program.write("MySet.ini", folder.program.read("MySet.ini") + keys);
}

}  // namespace

// Four nights with --keep 2 and a folder as the second target: each backup is
// copied there whole and proven, the catalogue lists each copy under its
// backup, and both sides end with the two newest.
TEST(SecondCopyNightsTest, FourNightsWithKeepTwoLeaveTwoProvenCopiesOnEachSide) {
    ProgramFolder folder;
    TempFolder target;
    const QByteArray data = patternBytes(3 << 20, 7);
    folder.program.write("database/QV_Lodvik.dat", data);
    folder.saveAccessSettings(folder.backups.path());
    AddSecondCopy(folder, "SecondCopy=" + target.path().toUtf8() + "\r\n");
    // Not a copy this tool made: never deleted, whatever its name.
    target.write("QV_Lodvik(250101010101).dat", "someone else's");

    for (int night = 1; night <= 4; ++night) {
        SCOPED_TRACE(night);
        const RunResult result = folder.run({"--backup", "--keep", "2"},
                                            QStringLiteral("2026-01-0%1 02:00:00").arg(night));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("正在复制第二份备份并校验：100%")))
            << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(
            QStringLiteral("第二份备份已保存并校验：") +
            target.file(QStringLiteral("QV_Lodvik(26010") + QString::number(night) +
                        QStringLiteral("020000).dat"))))
            << result.out.toStdString();
    }
    const QStringList kept = {"QV_Lodvik(260103020000).dat", "QV_Lodvik(260104020000).dat"};
    EXPECT_EQ(folder.backupFolderEntries(), kept);
    EXPECT_EQ(FilesIn(target.path()), QStringList{"QV_Lodvik(250101010101).dat"} + kept);
    for (const QString& name : kept) EXPECT_TRUE(target.read(name) == data) << name.toStdString();

    const QStringList copies = SecondCopyLines(folder);
    ASSERT_EQ(copies.size(), 4);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(copies[i].contains(QStringLiteral("\t已校验"))) << copies[i].toStdString();
        EXPECT_EQ(copies[i].contains(QStringLiteral("已删除（--keep 2 删除）")), i >= 2)
            << copies[i].toStdString();
    }
    EXPECT_EQ(folder.logLinesHolding(QStringLiteral("已删除第二份位置中的旧副本")).size(), 2);
}

// A second copy that cannot be made leaves the backup proven and kept: the
// night exits 3 with the reason on stderr, in the log and in the catalogue,
// and nothing is left under the backup's name on the target.
TEST(SecondCopyNightsTest, AFailedSecondCopyKeepsTheBackupAndExitsThree) {
    TempFolder notAFolder;
    notAFolder.write("file", "x");
    struct Case {
        const char* name;
        QByteArray keys;
        QString reasonHolds;
    };
    const std::vector<Case> cases = {
        // Nothing listens on port 9 of this machine.
        {"nobody listening", "SecondCopy=sftp://backup@127.0.0.1:9/srv/dormivo\r\n",
         QStringLiteral("127.0.0.1")},
        {"a file in place of the folder",
         "SecondCopy=" + notAFolder.file("file").toUtf8() + "\r\n", notAFolder.file("file")},
        {"s3 without its keys",
         "SecondCopy=s3://dormivo/office\r\nSecondCopyEndpoint=http://127.0.0.1:9\r\n",
         QStringLiteral("SecondCopyS3.ini")},
        {"a target that cannot be read", "SecondCopy=ftp://nas/dormivo\r\n",
         QStringLiteral("ftp://nas/dormivo")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 3));
        folder.saveAccessSettings(folder.backups.path());
        AddSecondCopy(folder, c.keys);
        const RunResult result =
            folder.run({"--backup", "--keep", "1"}, QStringLiteral("2026-01-05 02:00:00"));
        EXPECT_EQ(result.exitCode, 3) << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(QStringLiteral("第二份备份失败：")))
            << result.err.toStdString();
        EXPECT_TRUE(result.err.contains(c.reasonHolds)) << result.err.toStdString();
        EXPECT_EQ(folder.backupFolderEntries(), QStringList{"QV_Lodvik(260105020000).dat"});
        EXPECT_EQ(folder.logLinesHolding(QStringLiteral("定时备份成功")).size(), 1);
        EXPECT_EQ(folder.logLinesHolding(QStringLiteral("第二份备份失败")).size(), 1);
        const RunResult list = folder.run({"--list"}, QString());
        const QStringList rows = list.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(rows.size(), 2) << list.out.toStdString();
        EXPECT_TRUE(rows[0].contains(QStringLiteral("\t已校验"))) << rows[0].toStdString();
        EXPECT_TRUE(rows[1].contains(QStringLiteral("\t第二份\t"))) << rows[1].toStdString();
        EXPECT_TRUE(rows[1].contains(QStringLiteral("\t失败：") )) << rows[1].toStdString();
        EXPECT_EQ(FilesIn(notAFolder.path()), QStringList{"file"});
    }
}

// A SQL Server backup is copied from where this machine sees the server's
// folder: through the mapping in the settings (a Windows path matched in
// either case), and said plainly when there is none.
TEST(SecondCopyNightsTest, SqlServerBackupsAreCopiedThroughTheMountedFolder) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    TempFolder drive;
    server.mapDrive('D', drive.path());
    QDir().mkpath(drive.file("Backup"));
    TempFolder target;

    ProgramFolder mapped;
    mapped.saveSqlServerSettings(server, "D:\\Backup");
    AddSecondCopy(mapped, "SecondCopy=" + target.path().toUtf8() +
                              "\r\nSQLBakServerFolder=d:\\backup\\\r\nSQLBakLocalFolder=" +
                              drive.file("Backup").toUtf8() + "\r\n");
    const RunResult copied = mapped.run({"--backup"}, QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    const QString name = QStringLiteral("QV_Lodvik(2601050200).bak");
    ASSERT_TRUE(QFile::exists(drive.file("Backup/" + name)));
    EXPECT_EQ(FilesIn(target.path()), QStringList{name});
    EXPECT_TRUE(target.read(name) == drive.read("Backup/" + name));

    ProgramFolder unmapped;
    unmapped.saveSqlServerSettings(server, "D:\\Backup");
    AddSecondCopy(unmapped, "SecondCopy=" + target.path().toUtf8() + "\r\n");
    const RunResult refused = unmapped.run({"--backup"}, QStringLiteral("2026-01-05 02:01:00"));
    EXPECT_EQ(refused.exitCode, 3) << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("本机读不到它")) &&
                refused.err.contains(QStringLiteral("SQLBakLocalFolder")))
        << refused.err.toStdString();
    EXPECT_EQ(FilesIn(target.path()), QStringList{name});
}
