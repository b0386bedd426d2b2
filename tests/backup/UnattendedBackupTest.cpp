#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <functional>

#include "AccessFileWriter.h"
#include "Gb18030.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A program folder with its own copy of Safrendo (the tool finds MySet.ini
// and database/ beside its executable), run as a timer or cron would: no
// display, no platform chosen.
struct ProgramFolder {
    TempFolder program;
    TempFolder backups;

    ProgramFolder() {
        const QString tool = program.file("Safrendo");
        EXPECT_TRUE(QFile::copy(QStringLiteral(SAFRENDO_PROGRAM), tool));
        QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(program.file("log"));
        program.write("log/backup.log", {});
    }

    void saveAccessSettings(const QString& folder) const {
        program.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nACCBakPath=" +
                                       folder.toUtf8() + "\r\n");
    }

    void saveSqlServerSettings(const TdsStandIn& server, const QString& folder) const {
        program.write("MySet.ini",
                      "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" +
                          server.dataSource().toUtf8() + "\r\nQV_UN=" + server.user().toUtf8() +
                          "\r\nQV_PW=" + EncryptPasswordForStorage(server.password()).toUtf8() +
                          "\r\n[DBBak]\r\nSQLBakPath=" + toGb18030(folder) + "\r\n");
    }

    // Runs the tool with the clock set to fakeNow ("2026-01-05 02:00:00"), or
    // with the machine's own clock when fakeNow is empty.
    RunResult run(const QStringList& arguments, const QString& fakeNow) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // The clock stands still at fakeNow, so the stamp is known whatever
        // the machine's load. Files keep their real times: were they faked to
        // that same instant, every data file would look written just now,
        // as the backup copied it.
        environment.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        if (fakeNow.isEmpty())
            process.start(program.file("Safrendo"), arguments);
        else
            process.start(QStringLiteral("faketime"),
                          QStringList{"-f", fakeNow, program.file("Safrendo")} + arguments);
        RunResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Starts the tool with the real clock and extra environment; the caller
    // waits for it.
    void start(QProcess& process, const QStringList& arguments,
               const QMap<QString, QString>& extra) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(program.file("Safrendo"), arguments);
    }

    // Sorted by code point, whatever the locale.
    QStringList backupFolderEntries() const {
        QStringList entries =
            QDir(backups.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
        entries.sort();
        return entries;
    }
    int logLines() const { return program.read("log/backup.log").count("\r\n"); }
    QStringList logLinesHolding(const QString& text) const {
        QStringList found;
        for (const QString& line : fromGb18030(program.read("log/backup.log")).split("\r\n"))
            if (line.contains(text)) found << line;
        return found;
    }
};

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
