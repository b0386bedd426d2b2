#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <functional>

#include "AccessFileWriter.h"
#include "EncryptedStandIn.h"
#include "Gb18030.h"
#include "NightlyProgramFolder.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

// Whether the process has stopped itself (state T in /proc).
bool HasStopped(qint64 pid) {
    const QByteArray stat = readFileBytes(QStringLiteral("/proc/%1/stat").arg(pid));
    const qsizetype nameEnd = stat.lastIndexOf(')');
    return nameEnd > 0 && stat.mid(nameEnd + 2, 1) == "T";
}

// The temporary files a tool leaves: ".NAME.XXXXXX".
QStringList TemporariesIn(const QString& folder) {
    const QRegularExpression temporary(QStringLiteral("^\\..+\\.[A-Za-z0-9]{6}$"));
    QStringList found;
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (temporary.match(name).hasMatch()) found << name;
    return found;
}

}  // namespace

TEST(UnattendedBackupTest, FiveNightsWithKeepThreeLeaveTheThreeNewestAccessBackups) {
    ProgramFolder folder;
    const QByteArray data = patternBytes(3 << 20, 31);
    folder.program.write("database/QV_Lodvik.dat", data);
    folder.saveAccessSettings(folder.backups.path());
    // Not this tool's backups: they stay whatever their age.
    folder.backups.write("QV_Lodvik(还原前250101010101).dat", "kept");
    folder.backups.write("notes.txt", "kept");

    for (int night = 1; night <= 5; ++night) {
        SCOPED_TRACE(night);
        const RunResult result = folder.run({"--backup", "--keep", "3"},
                                            QStringLiteral("2026-01-0%1 02:00:00").arg(night));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.err.isEmpty()) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("备份进行中... 100%")));
        EXPECT_TRUE(result.out.contains(QStringLiteral("数据库备份成功！（已校验）")))
            << result.out.toStdString();
    }
    EXPECT_EQ(folder.backupFolderEntries(),
              (QStringList{"QV_Lodvik(260103020000).dat", "QV_Lodvik(260104020000).dat",
                           "QV_Lodvik(260105020000).dat", "QV_Lodvik(还原前250101010101).dat",
                           "notes.txt"}));
    EXPECT_TRUE(folder.backups.read("QV_Lodvik(260105020000).dat") == data);
    // Five results, and each deletion on a line of its own.
    EXPECT_EQ(folder.logLines(), 7);
    const QStringList deletions = folder.logLinesHolding(QStringLiteral("已删除旧备份"));
    ASSERT_EQ(deletions.size(), 2);
    EXPECT_TRUE(deletions[0].contains(folder.backups.file("QV_Lodvik(260101020000).dat")));
    EXPECT_TRUE(deletions[1].contains(folder.backups.file("QV_Lodvik(260102020000).dat")));
}

TEST(UnattendedBackupTest, FailedBackupSaysWhyOnStderrAndDeletesNothing) {
    ProgramFolder folder;
    // No data file to back up.
    folder.saveAccessSettings(folder.backups.path());
    for (const char* name : {"QV_Lodvik(260101020000).dat", "QV_Lodvik(260102020000).dat",
                             "QV_Lodvik(260103020000).dat", "QV_Lodvik(260104020000).dat"})
        folder.backups.write(QString::fromUtf8(name), "old");
    const QStringList before = folder.backupFolderEntries();

    const RunResult result =
        folder.run({"--backup", "--keep", "1"}, QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("数据库备份失败！")));
    EXPECT_TRUE(result.err.contains(QStringLiteral("QV_Lodvik.dat"))) << result.err.toStdString();
    EXPECT_EQ(folder.backupFolderEntries(), before);
    EXPECT_EQ(folder.logLines(), 1);
}

TEST(UnattendedBackupTest, SettingsOrArgumentsThatAllowNoBackupExitWithTwo) {
    ProgramFolder folder;
    folder.program.write("database/QV_Lodvik.dat", "data");
    struct Case {
        const char* name;
        QString folderSetting;
        QStringList arguments;
    };
    const std::vector<Case> cases = {
        {"no backup folder saved", QString(), {"--backup"}},
        {"keep without backup", folder.backups.path(), {"--keep", "3"}},
        {"keep of none", folder.backups.path(), {"--backup", "--keep", "0"}},
        {"unknown option", folder.backups.path(), {"--restore"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.saveAccessSettings(c.folderSetting);
        const RunResult result = folder.run(c.arguments, QStringLiteral("2026-01-05 02:00:00"));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_FALSE(result.err.isEmpty());
        EXPECT_TRUE(folder.backupFolderEntries().isEmpty());
    }
}

TEST(UnattendedBackupTest, HelpNeedsNoDisplay) {
    ProgramFolder folder;
    const RunResult result = folder.run({"--help"}, QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_TRUE(result.out.contains(QStringLiteral("--backup")));
    EXPECT_TRUE(
        result.out.contains(folder.program.file("Safrendo") + QStringLiteral(" --backup --keep 7")))
        << result.out.toStdString();
}

// Five nights of SQL Server backups, each proven by the server reading it
// back; the three newest stay, and the safety backup of a restore is no
// backup of this pattern, so it stays too.
TEST(UnattendedBackupTest, FiveSqlServerBackupsWithKeepThreeLeaveThree) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    ProgramFolder folder;
    folder.saveSqlServerSettings(server, folder.backups.path());
    folder.backups.write("QV_Lodvik(还原前2501010101).bak", "kept");

    for (int minute = 0; minute < 5; ++minute) {
        SCOPED_TRACE(minute);
        const RunResult result = folder.run({"--backup", "--keep", "3"},
                                            QStringLiteral("2026-01-05 02:0%1:00").arg(minute));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("备份进行中... 50%")))
            << result.out.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("（已校验）"))) << result.out.toStdString();
    }
    EXPECT_EQ(folder.backupFolderEntries(),
              (QStringList{"QV_Lodvik(2601050202).bak", "QV_Lodvik(2601050203).bak",
                           "QV_Lodvik(2601050204).bak", "QV_Lodvik(还原前2501010101).bak"}));
    EXPECT_EQ(server.statementsContaining("RESTORE VERIFYONLY").size(), 5);
    EXPECT_EQ(folder.logLines(), 7);
    EXPECT_EQ(folder.logLinesHolding(QStringLiteral("已删除旧备份")).size(), 2);
}

// The nightly run logs in as MySet.ini says: in clear, or requiring TLS with
// the authority trusted in SqlServerCert.pem beside it. It runs on the
// machine's clock, as the test certificates are dated now.
class UnattendedLinkTest : public ::testing::TestWithParam<StandInLink> {};

TEST_P(UnattendedLinkTest, BacksUpOverEitherLink) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    TdsStandIn server(StandInOptionsFor(GetParam(), certificates));
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    ProgramFolder folder;
    const bool encrypted = GetParam() == StandInLink::Encrypted;
    folder.saveSqlServerSettings(server, folder.backups.path(),
                                 encrypted ? "QV_ENCRYPT=require\r\n" : "");
    if (encrypted)
        ASSERT_TRUE(QFile::copy(certificates.caBundle(), folder.program.file("SqlServerCert.pem")));
    const RunResult result = folder.run({"--backup"}, QString());
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("（已校验）"))) << result.out.toStdString();
    EXPECT_EQ(LoginsNotAsLinked(GetParam(), server), "");
}

INSTANTIATE_TEST_SUITE_P(Links, UnattendedLinkTest,
                         ::testing::Values(StandInLink::Plain, StandInLink::Encrypted),
                         [](const auto& info) { return std::string(StandInLinkName(info.param)); });

TEST(UnattendedBackupTest, StoppedServerExitsNonZeroWithTheReasonAndDeletesNothing) {
    ProgramFolder folder;
    {
        TdsStandIn server;
        ASSERT_TRUE(server.isRunning());
        folder.saveSqlServerSettings(server, folder.backups.path());
    }  // stopped: nothing listens on its port any more
    for (const char* name : {"QV_Lodvik(2601010200).bak", "QV_Lodvik(2601020200).bak",
                             "QV_Lodvik(2601030200).bak", "QV_Lodvik(2601040200).bak"})
        folder.backups.write(QString::fromUtf8(name), "old");
    const QStringList before = folder.backupFolderEntries();

    const RunResult result =
        folder.run({"--backup", "--keep", "1"}, QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(QStringLiteral("备份失败："))) << result.err.toStdString();
    EXPECT_EQ(folder.backupFolderEntries(), before);
}

// On a backup folder where unnamed temporary files are impossible (a share),
// a headless backup killed at any point leaves its named temporary file; the
// next run removes it, and leaves no temporary of its own in
// either folder.
TEST(UnattendedBackupTest, KilledBackupsOnAShareLeaveNoTemporaryAfterTheNextRun) {
    ProgramFolder folder;
    const QByteArray data = patternBytes(8 << 20, 32);
    folder.program.write("database/QV_Lodvik.dat", data);
    folder.saveAccessSettings(folder.backups.path());
    const QString shim = QStringLiteral(NO_UNNAMED_TEMPORARIES);

    for (const char* point : {"create", "flush", "create"}) {
        SCOPED_TRACE(point);
        QProcess process;
        folder.start(process, {"--backup", "--keep", "1"},
                     {{"LD_PRELOAD", shim}, {"DORMIVO_STOP_AT", QString::fromLatin1(point)}});
        ASSERT_TRUE(process.waitForStarted());
        // Waits for the tool to stop itself at the point; no clock involved.
        const bool stopped = QTest::qWaitFor(
            [&] {
                return HasStopped(process.processId()) || process.state() == QProcess::NotRunning;
            },
            60000);
        ASSERT_TRUE(stopped && process.state() == QProcess::Running)
            << process.readAllStandardError().toStdString();
        process.kill();
        process.waitForFinished();
        // Each run removed what the one before it left, and left its own.
        EXPECT_EQ(TemporariesIn(folder.backups.path()).size(), 1);
    }
    // The stopped copies were named as Access backups' temporary files.
    for (const QString& name : TemporariesIn(folder.backups.path()))
        EXPECT_TRUE(name.startsWith(QStringLiteral(".QV_Lodvik("))) << name.toStdString();

    QProcess next;
    folder.start(next, {"--backup", "--keep", "1"}, {{"LD_PRELOAD", shim}});
    ASSERT_TRUE(next.waitForFinished(60000));
    EXPECT_EQ(next.exitCode(), 0) << next.readAllStandardError().toStdString();
    EXPECT_EQ(TemporariesIn(folder.backups.path()), QStringList{});
    EXPECT_EQ(TemporariesIn(folder.program.path()), QStringList{});
    const QStringList backups = folder.backupFolderEntries();
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(folder.backups.read(backups[0]) == data);
}

// How many times a night opened the program folder's MySet.ini, as strace
// saw it; -1 when the night did not end well.
int SettingsOpensOfANight(const ProgramFolder& folder, const char* night,
                          const QStringList& arguments) {
    const QString trace = folder.program.file("openat.trace");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
    // The leak check cannot run under a tracer and would end the night with
    // its own error; the same nights run under it untraced elsewhere.
    if (environment.contains(QStringLiteral("ASAN_OPTIONS")))
        environment.insert(QStringLiteral("ASAN_OPTIONS"),
                           environment.value(QStringLiteral("ASAN_OPTIONS")) +
                               QStringLiteral(" detect_leaks=0"));
    QProcess strace;
    strace.setProcessEnvironment(environment);
    strace.start(QStringLiteral("strace"),
                 QStringList{"-f", "-e", "trace=open,openat", "-o", trace, "faketime", "-f",
                             QString::fromLatin1(night), folder.program.file("Safrendo")} +
                     arguments);
    if (!strace.waitForFinished(60000) || strace.exitCode() != 0) {
        ADD_FAILURE() << strace.readAllStandardError().toStdString();
        return -1;
    }
    const QByteArray opened = folder.program.read("openat.trace");
    QFile::remove(trace);
    return int(opened.count(QFile::encodeName(folder.program.file("MySet.ini")) + '"'));
}

// A night reads its settings once at its start, whatever it does after (the
// backup, --keep, the second copy and --keep on its target), so a save from
// Setvanta in the middle cannot give one run two views of them. The one
// other read is the start's look for a killed run's temporary files.
TEST(UnattendedBackupTest, ANightReadsItsSettingsOnce) {
    ProgramFolder folder;
    const TempFolder second;
    folder.program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 36));
    folder.program.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nACCBakPath=" +
                                          folder.backups.path().toUtf8() +
                                          "\r\nSecondCopy=" + second.path().toUtf8() + "\r\n");
    for (const char* night :
         {"2026-12-11 02:30:00", "2026-12-12 02:30:00", "2026-12-13 02:30:00"}) {
        SCOPED_TRACE(night);
        EXPECT_LE(SettingsOpensOfANight(folder, night, {"--backup", "--keep", "2"}), 2);
    }
    EXPECT_EQ(folder.backupFolderEntries().size(), 2);
    EXPECT_EQ(QDir(second.path()).entryList(QDir::Files).size(), 2);

    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    folder.saveSqlServerSettings(server, folder.backups.path());
    EXPECT_LE(SettingsOpensOfANight(folder, "2026-12-14 02:30:00", {"--backup", "--keep", "2"}), 2);
}

// A nightly backup while the desk program writes the data file still runs;
// the printed result and the log say that the file was written as it was
// copied.
TEST(UnattendedBackupTest, BackupWhileTheDataFileIsWrittenSaysSo) {
    ProgramFolder folder;
    folder.program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 33));
    folder.saveAccessSettings(folder.backups.path());
    const FileWriter writer(folder.program.file("database/QV_Lodvik.dat"), 1);
    ASSERT_TRUE(writer.writing());
    const QString note = writer.note();

    const RunResult result = folder.run({"--backup"}, QStringLiteral("2026-01-05 02:00:00"));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    EXPECT_TRUE(result.out.contains(QStringLiteral("数据库备份成功！（已校验）") + note))
        << result.out.toStdString();
    EXPECT_EQ(folder.logLinesHolding(note).size(), 1);
    EXPECT_EQ(folder.backupFolderEntries(), QStringList{"QV_Lodvik(260105020000).dat"});
}

// Three nights with the desk program open and writing its 64 MiB data file
// all the time: every night leaves a proven backup, and says in its output,
// its log line and its catalogue row that the file was being written.
TEST(UnattendedBackupTest, EveryNightWithTheDeskProgramWritingLeavesABackup) {
    ProgramFolder folder;
    folder.program.write("database/QV_Lodvik.dat", patternBytes(64 << 20, 35));
    folder.saveAccessSettings(folder.backups.path());
    const FileWriter writer(folder.program.file("database/QV_Lodvik.dat"), 1);
    ASSERT_TRUE(writer.writing());
    const QString note = writer.note();
    for (const char* night :
         {"2026-12-11 02:30:00", "2026-12-12 02:30:00", "2026-12-13 02:30:00"}) {
        SCOPED_TRACE(night);
        const RunResult result =
            folder.run({"--backup", "--keep", "3"}, QString::fromLatin1(night));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(QStringLiteral("数据库备份成功！（已校验）") + note))
            << result.out.toStdString();
    }
    EXPECT_EQ(folder.backupFolderEntries(),
              (QStringList{"QV_Lodvik(261211023000).dat", "QV_Lodvik(261212023000).dat",
                           "QV_Lodvik(261213023000).dat"}));
    EXPECT_EQ(folder.logLinesHolding(note).size(), 3);
    const RunResult list = folder.run({"--list"}, QString());
    const QStringList rows = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 3) << list.out.toStdString();
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains(QStringLiteral("\t已校验\t"))) << row.toStdString();
        EXPECT_TRUE(row.endsWith(note.mid(1).chopped(1))) << row.toStdString();
    }
}

// A proven backup stays proven when its closing text says more after the
// check's ending: a catalogue that cannot take the row adds its reason, and
// the night still exits 0, logs a success and keeps its backup.
TEST(UnattendedBackupTest, ANoteAfterTheProofLeavesTheBackupProven) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    struct Case {
        const char* name;
        bool sqlServer;
        // What the printed closing text holds: the proof, then the note.
        QString provenThenNote;
    } const cases[] = {
        {"Access", false, QStringLiteral("数据库备份成功！（已校验）（备份目录 ")},
        {"SQL Server", true, QStringLiteral("（已校验）；备份目录 ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.program.write("database/QV_Lodvik.dat", patternBytes(1 << 16, 5));
        if (c.sqlServer)
            folder.saveSqlServerSettings(server, folder.backups.path());
        else
            folder.saveAccessSettings(folder.backups.path());
        // A folder where the catalogue's file belongs: no row can be written.
        ASSERT_TRUE(QDir().mkpath(folder.program.file("backup-catalogue.sqlite")));

        const RunResult result = folder.run({"--backup"}, QStringLiteral("2026-01-05 02:00:00"));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        EXPECT_TRUE(result.out.contains(c.provenThenNote)) << result.out.toStdString();
        const QStringList logged = folder.logLinesHolding(QStringLiteral("无法使用"));
        ASSERT_EQ(logged.size(), 1);
        EXPECT_TRUE(logged[0].contains(QStringLiteral("\t定时备份成功：")))
            << logged[0].toStdString();
        EXPECT_EQ(folder.backupFolderEntries().size(), 1);
    }
}

// Settings that cannot lead to a backup name their real cause and exit 2,
// without a login: a MySet.ini too large to be read, a stored password that
// cannot be deciphered. The log says the same.
TEST(UnattendedBackupTest, SettingsProblemsNameTheirRealCause) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    ProgramFolder folder;
    const QByteArray tooLarge = "[LINKFLAG]\r\nLinkSql=1\r\n;" + QByteArray(2 << 20, 'x') + "\r\n";
    const QByteArray unreadablePassword =
        "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" + server.dataSource().toUtf8() +
        "\r\nQV_UN=" + server.user().toUtf8() +
        "\r\nQV_PW=ABC\r\n[DBBak]\r\nSQLBakPath=" + folder.backups.path().toUtf8() + "\r\n";
    struct Case {
        const char* name;
        QByteArray settings;
        QString reason;
    };
    const std::vector<Case> cases = {
        {"2 MiB MySet.ini", tooLarge,
         QStringLiteral("设置文件 MySet.ini 大于 1 MB，未读取，使用默认设置。无法备份：") +
             folder.program.file("MySet.ini")},
        {"QV_PW not cipher text", unreadablePassword,
         QStringLiteral(
             "保存的密码无法解密，请用连接设置工具重新保存。（MySet.ini 的 QV_DBSET/QV_PW）")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        folder.program.write("MySet.ini", c.settings);
        const RunResult result = folder.run({"--backup"}, QStringLiteral("2026-01-05 02:00:00"));
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.err.trimmed(), c.reason);
        EXPECT_EQ(folder.logLinesHolding(c.reason).size(), 1);
    }
    EXPECT_TRUE(server.logins().isEmpty());
}

// A server on another machine: its D: drive, a share it reaches and a
// Chinese folder are folders this machine knows nothing of. The server
// proves each backup on the set it wrote, and tidies its own folder for
// --keep; the backup of this run always stays.
TEST(UnattendedBackupTest, FoldersOnlyTheServerSeesAreProvenAndKeptByTheServer) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    // xp_delete_file exists from version 9.
    server.setProductVersion("9.00.5000.00");
    TempFolder drive;
    TempFolder share;
    server.mapDrive('D', drive.path());
    server.setUncRoot(share.path());
    ASSERT_TRUE(QDir().mkpath(drive.file("Backup")));
    ASSERT_TRUE(QDir().mkpath(drive.file("数据库备份")));
    ProgramFolder folder;
    for (const char* serverFolder : {"D:\\Backup", "\\\\srv\\share", "D:\\数据库备份\\"}) {
        SCOPED_TRACE(serverFolder);
        const QString backupFolder = QString::fromUtf8(serverFolder);
        const qsizetype deletionsBefore = server.statementsContaining("xp_delete_file").size();
        folder.saveSqlServerSettings(server, backupFolder);
        const QString folderWithSeparator =
            backupFolder.endsWith('\\') ? backupFolder : backupFolder + '\\';
        // Not this tool's backup: it stays whatever --keep says.
        QFile other(server.localPath(folderWithSeparator + "QV_Lodvik(还原前2501010101).bak"));
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        other.close();
        for (int minute = 0; minute < 3; ++minute) {
            SCOPED_TRACE(minute);
            const RunResult result = folder.run({"--backup", "--keep", "2"},
                                                QStringLiteral("2026-01-05 02:0%1:00").arg(minute));
            const QString file =
                folderWithSeparator + QStringLiteral("QV_Lodvik(260105020%1).bak").arg(minute);
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_TRUE(result.out.contains(file + QStringLiteral("（已校验）")))
                << result.out.toStdString();
            EXPECT_EQ(server.statements().filter("RESTORE VERIFYONLY").last(),
                      "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH FILE = 1, CHECKSUM");
            EXPECT_TRUE(QFile::exists(server.localPath(file)));
        }
        EXPECT_TRUE(folder.backupFolderEntries().isEmpty());
        const QString oldest = folderWithSeparator + "QV_Lodvik(2601050200).bak";
        EXPECT_FALSE(QFile::exists(server.localPath(oldest)));
        EXPECT_TRUE(QFile::exists(other.fileName()));
        EXPECT_EQ(server.statementsContaining("xp_delete_file").mid(deletionsBefore),
                  QStringList{"EXEC master..xp_delete_file 0, N'" + oldest + "'"});
        QFile::remove(server.localPath(folderWithSeparator + "QV_Lodvik(2601050201).bak"));
        QFile::remove(server.localPath(folderWithSeparator + "QV_Lodvik(2601050202).bak"));
    }
}

TEST(UnattendedBackupTest, TwoRunsInOneMinuteAreEachVerifiedOnTheirOwnSet) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    TempFolder drive;
    server.mapDrive('D', drive.path());
    ProgramFolder folder;
    folder.saveSqlServerSettings(server, "D:\\");
    for (int run = 0; run < 2; ++run) {
        const RunResult result = folder.run({"--backup"}, QStringLiteral("2026-01-05 02:00:00"));
        EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    }
    EXPECT_EQ(server.statementsContaining("RESTORE VERIFYONLY"),
              (QStringList{"RESTORE VERIFYONLY FROM DISK = N'D:\\QV_Lodvik(2601050200).bak' "
                           "WITH FILE = 1",
                           "RESTORE VERIFYONLY FROM DISK = N'D:\\QV_Lodvik(2601050200).bak' "
                           "WITH FILE = 2"}));
}

// Two backups of one minute share a file, which grows by the second set: the
// first stays a proven backup in its own right, not one that went missing.
TEST(UnattendedBackupTest, ASecondSetInTheSameFileKeepsTheFirstProven) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.setProgressStepMs(1);
    ProgramFolder folder;
    folder.saveSqlServerSettings(server, folder.backups.path());
    for (int run = 0; run < 2; ++run)
        EXPECT_EQ(
            folder.run({"--backup", "--keep", "2"}, QStringLiteral("2026-01-05 02:00:00")).exitCode,
            0);
    const RunResult list = folder.run({"--list"}, QString());
    const QStringList rows = list.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << list.out.toStdString();
    EXPECT_TRUE(rows[0].contains(QStringLiteral("（第 2 份）"))) << rows[0].toStdString();
    for (const QString& row : rows) {
        EXPECT_TRUE(row.contains(QStringLiteral("\t已校验"))) << row.toStdString();
        EXPECT_FALSE(row.contains(QStringLiteral("已删除"))) << row.toStdString();
    }
    EXPECT_EQ(folder.backupFolderEntries(), QStringList{"QV_Lodvik(2601050200).bak"});
}

// A backup the server wrote but cannot read back fails with its reason; a
// server that falls silent mid-backup is given up after the bound.
TEST(UnattendedBackupTest, ADamagedOrStalledBackupExitsOneWithTheReason) {
    struct Case {
        const char* name;
        std::function<void(TdsStandIn&)> arrange;
        QStringList arguments;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"damaged",
         [](TdsStandIn& server) { server.damageWrittenBackups("media"); },
         {"--backup", "--keep", "1"},
         "is incorrectly formed"},
        {"silent mid-backup",
         [](TdsStandIn& server) { server.silenceBackupAfterPercent(30); },
         {"--backup", "--stall-minutes", "0.05"},
         "服务器 3 秒没有任何回应（没有进度也没有结果）"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TdsStandIn server;
        ASSERT_TRUE(server.isRunning());
        server.setProgressStepMs(1);
        TempFolder drive;
        server.mapDrive('D', drive.path());
        c.arrange(server);
        ProgramFolder folder;
        folder.saveSqlServerSettings(server, "D:\\bak");
        QDir().mkpath(drive.file("bak"));
        // The machine's own clock: the driver's bound on silence counts it.
        const RunResult result = folder.run(c.arguments, QString());
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.reason))) << result.err.toStdString();
        EXPECT_TRUE(folder.program.read("log/backup.log").size() > 0);
        EXPECT_TRUE(server.statementsContaining("xp_delete_file").isEmpty());
    }
}

// Four nights with --keep 2: two proven, one the check refused (or that made
// no backup), one proven again. Whatever the folder, the two newest proven
// backups stay, the refused one is never counted as one of them, and files
// with a backup's name that the tool did not make (by hand, empty, named a
// week ahead) are left alone and named once.
TEST(UnattendedBackupTest, NightsWithARefusedOneKeepTheNewestProven) {
    struct Setup {
        const char* name;
        // Saves the settings and gives the folder where this machine finds
        // the backups (the server's disk for a folder only it sees).
        std::function<QString(TdsStandIn&, ProgramFolder&, TempFolder& drive)> arrange;
        std::function<void(TdsStandIn&, ProgramFolder&, bool spoilt)> spoil;
        // The files expected after night 0, sorted.
        QStringList left;
        QStringList handMade;
    };
    const QStringList sqlHandMade = {"QV_Lodvik(2612200230).bak", "QV_Lodvik(2612010000).bak"};
    const QStringList accessHandMade = {"QV_Lodvik(261220023000).dat",
                                        "QV_Lodvik(261201000000).dat"};
    const std::vector<Setup> setups = {
        {"SQL Server, a folder only the server sees",
         [](TdsStandIn& server, ProgramFolder& folder, TempFolder& drive) {
             server.mapDrive('D', drive.path());
             QDir().mkpath(drive.file("bak"));
             folder.saveSqlServerSettings(server, "D:\\bak");
             return drive.file("bak");
         },
         [](TdsStandIn& server, ProgramFolder&, bool spoilt) {
             server.damageWrittenBackups(spoilt ? "media" : "");
         },
         {"QV_Lodvik(2612010000).bak", "QV_Lodvik(2612110230).bak", "QV_Lodvik(2612120230).bak",
          "QV_Lodvik(2612130230).bak", "QV_Lodvik(2612200230).bak"},
         sqlHandMade},
        {"SQL Server, a folder this machine sees",
         [](TdsStandIn& server, ProgramFolder& folder, TempFolder&) {
             folder.saveSqlServerSettings(server, folder.backups.path());
             return folder.backups.path();
         },
         [](TdsStandIn& server, ProgramFolder&, bool spoilt) {
             server.damageWrittenBackups(spoilt ? "media" : "");
         },
         {"QV_Lodvik(2612010000).bak", "QV_Lodvik(2612110230).bak",
          "QV_Lodvik(2612120230)校验失败.bak", "QV_Lodvik(2612130230).bak",
          "QV_Lodvik(2612200230).bak"},
         sqlHandMade},
        {"Access",
         [](TdsStandIn&, ProgramFolder& folder, TempFolder&) {
             folder.program.write("database/QV_Lodvik.dat", patternBytes(1 << 20, 34));
             folder.saveAccessSettings(folder.backups.path());
             return folder.backups.path();
         },
         // A night without the data file makes no backup at all.
         [](TdsStandIn&, ProgramFolder& folder, bool spoilt) {
             const QString data = folder.program.file("database/QV_Lodvik.dat");
             if (spoilt)
                 QFile::rename(data, data + ".away");
             else if (QFile::exists(data + ".away"))
                 QFile::rename(data + ".away", data);
         },
         {"QV_Lodvik(261201000000).dat", "QV_Lodvik(261211023000).dat",
          "QV_Lodvik(261213023000).dat", "QV_Lodvik(261220023000).dat"},
         accessHandMade},
    };
    for (const Setup& setup : setups) {
        SCOPED_TRACE(setup.name);
        TdsStandIn server;
        ASSERT_TRUE(server.isRunning());
        server.setProgressStepMs(1);
        // xp_delete_file exists from version 9.
        server.setProductVersion("9.00.5000.00");
        TempFolder drive;
        ProgramFolder folder;
        const QString seen = setup.arrange(server, folder, drive);
        // Made by hand: one named a week ahead, one empty.
        QFile::copy(folder.program.file("Safrendo"), seen + "/" + setup.handMade[0]);
        QFile(seen + "/" + setup.handMade[1]).open(QIODevice::WriteOnly);

        const std::vector<std::pair<const char*, bool>> nights = {
            {"2026-12-10 02:30:00", false},
            {"2026-12-11 02:30:00", false},
            {"2026-12-12 02:30:00", true},
            {"2026-12-13 02:30:00", false},
        };
        for (size_t night = 0; night < nights.size(); ++night) {
            SCOPED_TRACE(nights[night].first);
            setup.spoil(server, folder, nights[night].second);
            const RunResult result =
                folder.run({"--backup", "--keep", "2"}, QString::fromLatin1(nights[night].first));
            EXPECT_EQ(result.exitCode, nights[night].second ? 1 : 0)
                << result.out.toStdString() << result.err.toStdString();
            const qsizetype named = result.out.count(QStringLiteral("不在备份目录中，未删除"));
            EXPECT_EQ(named, night == 0 ? 2 : 0) << result.out.toStdString();
        }
        QStringList left = QDir(seen).entryList(QDir::Files | QDir::Hidden);
        left.sort();
        EXPECT_EQ(left, setup.left);
        // The refused night was never a backup to keep: nights -2 and 0 are.
        const RunResult list = folder.run({"--list"}, QStringLiteral("2026-12-13 09:00:00"));
        EXPECT_EQ(list.exitCode, 0);
        const QStringList lines = list.out.split('\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 4) << list.out.toStdString();
        EXPECT_TRUE(lines[0].contains(QStringLiteral("\t已校验"))) << lines[0].toStdString();
        EXPECT_FALSE(lines[1].contains(QStringLiteral("\t已校验"))) << lines[1].toStdString();
        EXPECT_TRUE(lines[2].contains(QStringLiteral("\t已校验"))) << lines[2].toStdString();
        EXPECT_TRUE(lines[3].contains(QStringLiteral("已删除（--keep 2 删除）")))
            << lines[3].toStdString();
    }
}

// A server that stops answering at any statement of the night ends the run
// with exit 1 and the reason within the bound, instead of holding it until
// the next night: the backup's own check, and the listing and deletion of
// old backups in a folder only the server sees.
TEST(UnattendedBackupTest, ASilentServerAtAnyStatementEndsTheNight) {
    struct Case {
        const char* statement;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"RESTORE HEADERONLY", "服务器 3 秒没有任何回应"},
        {"RESTORE VERIFYONLY", "服务器 3 秒没有任何回应"},
        {"xp_dirtree", "删除旧备份失败：服务器 3 秒没有应答"},
        {"xp_delete_file", "删除旧备份失败：服务器 3 秒没有应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        TdsStandIn server;
        ASSERT_TRUE(server.isRunning());
        server.setProgressStepMs(1);
        server.setProductVersion("9.00.5000.00");
        TempFolder drive;
        server.mapDrive('D', drive.path());
        QDir().mkpath(drive.file("bak"));
        ProgramFolder folder;
        folder.saveSqlServerSettings(server, "D:\\bak");
        for (const char* night : {"2026-12-11 02:30:00", "2026-12-12 02:30:00"})
            ASSERT_EQ(folder.run({"--backup"}, QString::fromLatin1(night)).exitCode, 0);
        server.silenceStatements(QString::fromLatin1(c.statement));
        // The machine's own clock: the driver's bound on silence counts it.
        // run() gives up after a minute, which fails the exit code.
        const RunResult result =
            folder.run({"--backup", "--keep", "1", "--stall-minutes", "0.05"}, QString());
        EXPECT_EQ(result.exitCode, 1) << result.out.toStdString();
        EXPECT_TRUE(result.err.contains(QString::fromUtf8(c.reason))) << result.err.toStdString();
        EXPECT_EQ(folder.logLinesHolding(QString::fromUtf8(c.reason)).size(), 1);
        // Nothing the catalogue proved was lost.
        EXPECT_TRUE(QFile::exists(drive.file("bak/QV_Lodvik(2612120230).bak")));
    }
}
