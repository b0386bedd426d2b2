// Nights of the built tool with a second target: the copies there, what the
// catalogue says of them, --keep on both sides, and a copy that fails.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTest>

#include "NightlyProgramFolder.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "S3Server.h"
#include "SshServer.h"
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

// An Access program folder whose second target is given by keys.
struct AccessNights : ProgramFolder {
    QByteArray data = patternBytes(5 << 20, 11);

    explicit AccessNights(const QByteArray& keys) {
        program.write("database/QV_Lodvik.dat", data);
        saveAccessSettings(backups.path());
        AddSecondCopy(*this, keys);
    }
    // Night night (1 to 9) with --keep 2.
    RunResult night(int night) const {
        return run({"--backup", "--keep", "2"}, QStringLiteral("2026-01-0%1 02:00:00").arg(night));
    }
    static QString backupName(int night) {
        return QStringLiteral("QV_Lodvik(26010") + QString::number(night) +
               QStringLiteral("020000).dat");
    }
};

QByteArray SftpKeys(const SshServer& server, const QString& folder, const QString& knownHosts) {
    return "SecondCopy=sftp://" + server.user().toUtf8() + "@127.0.0.1:" +
           QByteArray::number(server.port()) + folder.toUtf8() +
           "\r\nSecondCopyKey=" + server.userKey().toUtf8() +
           "\r\nSecondCopyKnownHosts=" + knownHosts.toUtf8() + "\r\n";
}

void WriteS3Keys(const ProgramFolder& folder, const QByteArray& secret) {
    folder.program.write("SecondCopyS3.ini", QByteArray("access_key_id=") + S3Server::kAccessKeyId +
                                                 "\nsecret_access_key=" + secret + "\n");
    QFile(folder.program.file("SecondCopyS3.ini"))
        .setPermissions(QFile::ReadOwner | QFile::WriteOwner);
}

}  // namespace

// Three nights to a real OpenSSH server and to an S3-compatible service: each
// copy lands whole, proven, and --keep 2 leaves the two newest on each side.
// The S3 nights run on the machine's clock, since the service refuses a
// request signed at another time; their backups are a second apart.
TEST(SecondCopyNightsTest, NightsToSftpAndS3KeepTwoProvenCopiesThere) {
    SshServer ssh;
    ASSERT_TRUE(ssh.isRunning()) << ssh.whyNotRunning().toStdString();
    TempFolder sftpFolder;
    S3Server s3;
    ASSERT_TRUE(s3.isRunning()) << s3.startFailure().toStdString();
    ASSERT_TRUE(s3.createBucket("dormivo"));

    AccessNights toSftp(SftpKeys(ssh, sftpFolder.path(), ssh.knownHosts()));
    AccessNights toS3("SecondCopy=s3://dormivo/office\r\nSecondCopyEndpoint=" +
                      s3.endpoint().toUtf8() + "\r\n");
    WriteS3Keys(toS3, S3Server::kSecretAccessKey);
    QStringList s3Backups;
    for (int night = 1; night <= 3; ++night) {
        SCOPED_TRACE(night);
        const RunResult sftp = toSftp.night(night);
        EXPECT_EQ(sftp.exitCode, 0) << sftp.err.toStdString();
        if (night > 1) QTest::qWait(1100);
        const RunResult s3Night = toS3.run({"--backup", "--keep", "2"}, QString());
        EXPECT_EQ(s3Night.exitCode, 0) << s3Night.err.toStdString();
        for (const RunResult* result : {&sftp, &s3Night})
            EXPECT_TRUE(result->out.contains(QStringLiteral("第二份备份已保存并校验：")))
                << result->out.toStdString();
        for (const QString& name : toS3.backupFolderEntries())
            if (!s3Backups.contains(name)) s3Backups << name;
    }
    ASSERT_EQ(s3Backups.size(), 3);
    const QStringList kept = {AccessNights::backupName(2), AccessNights::backupName(3)};
    EXPECT_EQ(toSftp.backupFolderEntries(), kept);
    EXPECT_EQ(FilesIn(sftpFolder.path()), kept);
    for (const QString& name : kept)
        EXPECT_TRUE(sftpFolder.read(name) == toSftp.data) << name.toStdString();
    EXPECT_EQ(toS3.backupFolderEntries(), s3Backups.mid(1));
    for (const QString& name : s3Backups.mid(1))
        EXPECT_TRUE(s3.object("dormivo", "office/" + name) == toS3.data) << name.toStdString();
    EXPECT_FALSE(s3.object("dormivo", "office/" + s3Backups[0]).has_value());
    for (const AccessNights* nights : {&toSftp, &toS3}) {
        const QStringList copies = SecondCopyLines(*nights);
        ASSERT_EQ(copies.size(), 3);
        EXPECT_TRUE(copies[0].contains(QStringLiteral("\t已校验\t"))) << copies[0].toStdString();
        EXPECT_TRUE(copies[2].contains(QStringLiteral("已删除（--keep 2 删除）")))
            << copies[2].toStdString();
    }
    EXPECT_TRUE(SecondCopyLines(toS3)[0].contains(QStringLiteral("s3://dormivo/office/") +
                                                  s3Backups[2]));
}

// A host key that is not the recorded one, a wrong S3 secret and a clock that
// ran ahead of the service's: the backup stays proven, the night exits 3 with
// the reason, and nothing lands under the backup's name.
TEST(SecondCopyNightsTest, AWrongHostKeyS3SecretOrClockFailsOnlyTheCopy) {
    SshServer ssh;
    ASSERT_TRUE(ssh.isRunning()) << ssh.whyNotRunning().toStdString();
    TempFolder sftpFolder;
    const QString otherKey = ssh.makeKey("impostor");
    AccessNights wrongHost(
        SftpKeys(ssh, sftpFolder.path(), ssh.knownHostsWith("changed", otherKey + ".pub")));
    const RunResult refusedHost = wrongHost.night(1);
    EXPECT_EQ(refusedHost.exitCode, 3) << refusedHost.err.toStdString();
    EXPECT_TRUE(refusedHost.err.contains(ssh.hostKeyFingerprint())) << refusedHost.err.toStdString();
    EXPECT_TRUE(FilesIn(sftpFolder.path()).isEmpty()) << FilesIn(sftpFolder.path()).join(' ').toStdString();
    EXPECT_EQ(wrongHost.backupFolderEntries(), QStringList{AccessNights::backupName(1)});

    S3Server s3;
    ASSERT_TRUE(s3.isRunning()) << s3.startFailure().toStdString();
    ASSERT_TRUE(s3.createBucket("dormivo"));
    AccessNights wrongSecret("SecondCopy=s3://dormivo\r\nSecondCopyEndpoint=" +
                             s3.endpoint().toUtf8() + "\r\n");
    WriteS3Keys(wrongSecret, "not-the-secret");
    const RunResult refusedSecret = wrongSecret.run({"--backup"}, QString());
    EXPECT_EQ(refusedSecret.exitCode, 3) << refusedSecret.err.toStdString();
    EXPECT_TRUE(refusedSecret.err.contains(QStringLiteral("SignatureDoesNotMatch")))
        << refusedSecret.err.toStdString();
    const QStringList made = wrongSecret.backupFolderEntries();
    ASSERT_EQ(made.size(), 1);
    EXPECT_FALSE(s3.object("dormivo", made[0]).has_value());

    // The right keys on a machine whose clock ran a day ahead.
    AccessNights fastClock("SecondCopy=s3://dormivo\r\nSecondCopyEndpoint=" +
                           s3.endpoint().toUtf8() + "\r\n");
    WriteS3Keys(fastClock, S3Server::kSecretAccessKey);
    const RunResult refusedClock = fastClock.run(
        {"--backup"}, QDateTime::currentDateTime().addDays(1).toString("yyyy-MM-dd hh:mm:ss"));
    EXPECT_EQ(refusedClock.exitCode, 3) << refusedClock.err.toStdString();
    EXPECT_TRUE(refusedClock.err.contains(QStringLiteral("本机时钟与 S3 服务的时间相差太多")))
        << refusedClock.err.toStdString();
    EXPECT_EQ(fastClock.backupFolderEntries().size(), 1);
}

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
