// The restore worker against the stand-in through the real
// FreeTDS client: the statements sent, the files written, the text shown and
// the log line.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>

#include "BackupCatalogue.h"
#include "BackupWorker.h"
#include "EncryptedStandIn.h"
#include "Gb18030.h"
#include "QtPrinters.h"
#include "RecordingView.h"
#include "RestoreWorker.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "WorkerRunner.h"

namespace {

// The files written here carry one set and no finish time: the closing
// text names that set once the restore has chosen it.
const QString kSucceeded = QStringLiteral("数据库还原成功（第 1 份）。");
const QString kFailed = QStringLiteral("数据库还原失败。");
const QString kFailedOnTheSet = QStringLiteral("数据库还原失败（第 1 份）。");
// A restore of an existing database first backs it up and names that backup.
const QString kSucceededKeeping = kSucceeded + QStringLiteral("还原前的数据库已备份到：");
const QString kBackup = QStringLiteral("D:\\bak\\QV_Lodvik(2406191530).bak");
const QString kDataFile = QStringLiteral("C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");

// Three Windows drives of the server, each a local folder here.
class RestoreWorkerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.isRunning());
        for (const char* folder : {"c/MSSQL/Data", "d/bak", "e/old"})
            QDir().mkpath(server.file(folder));
        standIn.mapDrive('C', server.file("c"));
        standIn.mapDrive('D', server.file("d"));
        standIn.mapDrive('E', server.file("e"));
    }
    void writeBackup(const QList<TdsDatabaseFile>& files, const QString& device = kBackup) {
        TdsStandIn::writeBackupFile(standIn.localPath(device), "QV_Lodvik", files);
    }
    void runRestore(const QString& backupFile = kBackup, const QString& dataFile = kDataFile,
                    const QString& password = QString()) {
        auto* worker =
            new RestoreWorker(view, "QV_Lodvik", dataFile, backupFile,
                              SqlServerLogin{standIn.dataSource(), standIn.user(),
                                             password.isNull() ? standIn.password() : password},
                              program.folder());
        EXPECT_TRUE(startAndWaitUntilFreed(worker));
    }
    // The statements on the chosen backup, without those on the safety backup.
    QStringList restoreStatements() const {
        return standIn.statements()
            .filter(QRegularExpression("^RESTORE "))
            .filter(QRegularExpression("^((?!还原前).)*$"));
    }

    TempFolder server;
    TempFolder program;
    TdsStandIn standIn;
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>();
};

struct FileCountCase {
    const char* name;
    QList<TdsDatabaseFile> files;
    const char* statement;
    QStringList restored;  // under the server's C: drive
};

class RestoreFileCountTest : public RestoreWorkerTest,
                             public ::testing::WithParamInterface<FileCountCase> {};

TEST_P(RestoreFileCountTest, SendsTheStatementOfTheFirstTwoFiles) {
    writeBackup(GetParam().files);
    runRestore();
    EXPECT_EQ(restoreStatements(),
              (QStringList{"RESTORE HEADERONLY FROM DISK = N'" + kBackup + "'",
                           "RESTORE FILELISTONLY FROM DISK =N'" + kBackup + "' WITH FILE = 1",
                           QString::fromUtf8(GetParam().statement)}));
    EXPECT_TRUE(view->statusTexts().last().startsWith(kSucceededKeeping))
        << view->statusTexts().last().toStdString();
    for (const QString& file : GetParam().restored)
        EXPECT_TRUE(QFile::exists(server.file("c/MSSQL/Data/" + file))) << file.toStdString();
    EXPECT_EQ(standIn.logins(), QStringList{"sa@master"});
}

INSTANTIATE_TEST_SUITE_P(
    Files, RestoreFileCountTest,
    ::testing::Values(
        FileCountCase{
            "Two",
            {{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}},
            "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = "
            "N'D:\\bak\\QV_Lodvik(2406191530).bak' WITH FILE = 1, Replace, MOVE N'Dat' TO "
            "N'C:\\MSSQL\\Data\\a.mdf', Move N'Lg' TO N'C:\\MSSQL\\Data\\a_log.ldf', STATS = 10",
            {"a.mdf", "a_log.ldf"}},
        // The list cannot move past its only row: the clause is repeated.
        FileCountCase{
            "One",
            {{"Only", "E:\\old\\only.mdf", "D"}},
            "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = "
            "N'D:\\bak\\QV_Lodvik(2406191530).bak' WITH FILE = 1, Replace, MOVE N'Only' TO "
            "N'C:\\MSSQL\\Data\\only.mdf', Move N'Only' TO N'C:\\MSSQL\\Data\\only.mdf', "
            "STATS = 10",
            {"only.mdf"}},
        // The third file is not named: the server puts it back where it was.
        FileCountCase{
            "Three",
            {{"Dat", "E:\\old\\a.mdf", "D"},
             {"Lg", "E:\\old\\a_log.ldf", "L"},
             {"Idx", "E:\\old\\a_idx.ndf", "D"}},
            "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = "
            "N'D:\\bak\\QV_Lodvik(2406191530).bak' WITH FILE = 1, Replace, MOVE N'Dat' TO "
            "N'C:\\MSSQL\\Data\\a.mdf', Move N'Lg' TO N'C:\\MSSQL\\Data\\a_log.ldf', STATS = 10",
            {"a.mdf", "a_log.ldf"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The restore, with its safety backup first, goes alike over a login in
// clear and over one that requires TLS with a trusted certificate; then every
// login the server saw came inside TLS.
class RestoreLinkTest : public ::testing::TestWithParam<StandInLink> {};

TEST_P(RestoreLinkTest, RestoresOverEitherLink) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    TempFolder server;
    TempFolder program;
    TdsStandIn standIn(StandInOptionsFor(GetParam(), certificates));
    ASSERT_TRUE(standIn.isRunning());
    QDir().mkpath(server.file("c/MSSQL/Data"));
    QDir().mkpath(server.file("d/bak"));
    standIn.mapDrive('C', server.file("c"));
    standIn.mapDrive('D', server.file("d"));
    TdsStandIn::writeBackupFile(
        standIn.localPath(kBackup), "QV_Lodvik",
        {{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    auto view = std::make_shared<RecordingView>();
    EXPECT_TRUE(startAndWaitUntilFreed(new RestoreWorker(
        view, "QV_Lodvik", kDataFile, kBackup,
        StandInLoginFor(GetParam(), certificates, standIn, standIn.password()), program.folder())));
    EXPECT_TRUE(view->statusTexts().last().startsWith(kSucceededKeeping))
        << view->statusTexts().last().toStdString();
    EXPECT_TRUE(QFile::exists(server.file("c/MSSQL/Data/a.mdf")));
    EXPECT_EQ(LoginsNotAsLinked(GetParam(), standIn), "");
}

INSTANTIATE_TEST_SUITE_P(Links, RestoreLinkTest,
                         ::testing::Values(StandInLink::Plain, StandInLink::Encrypted),
                         [](const auto& info) { return std::string(StandInLinkName(info.param)); });

TEST_F(RestoreWorkerTest, FilesFromOtherFoldersLandInTheDataFilesFolder) {
    writeBackup({{"Dat", "F:\\elsewhere\\x.mdf", "D"}, {"Lg", "G:\\logs\\x_log.ldf", "L"}});
    runRestore();
    EXPECT_TRUE(view->statusTexts().last().startsWith(kSucceededKeeping))
        << view->statusTexts().last().toStdString();
    EXPECT_EQ(readFileBytes(server.file("c/MSSQL/Data/x.mdf")), "QV_Lodvik Dat\n");
    EXPECT_EQ(readFileBytes(server.file("c/MSSQL/Data/x_log.ldf")), "QV_Lodvik Lg\n");
}

// Every failure shows, in the status pane and in the log, the server's own
// words for it, and nothing is restored.
TEST_F(RestoreWorkerTest, AFailedRestoreSaysWhyInThePaneAndTheLog) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString backupFile;
        QString dataFile;
        QString password;
        const char* reason;
        int statementsOnTheFile;
    };
    const QList<TdsDatabaseFile> files{{"Dat", "E:\\old\\a.mdf", "D"},
                                       {"Lg", "E:\\old\\a_log.ldf", "L"}};
    const std::vector<Case> cases = {
        {"login refused", [&] { writeBackup(files); }, kBackup, kDataFile, "wrong",
         "Login failed for user 'sa'.", 0},
        {"damaged file",
         [&] {
             QFile junk(standIn.localPath(kBackup));
             junk.open(QIODevice::WriteOnly);
             junk.write("not a backup");
         },
         kBackup, kDataFile, QString(),
         "The media family on device 'D:\\bak\\QV_Lodvik(2406191530).bak' is incorrectly formed. "
         "SQL Server cannot process this media family.",
         1},
        {"missing file", [] {}, "D:\\bak\\gone.bak", kDataFile, QString(),
         "Cannot open backup device 'D:\\bak\\gone.bak'. Operating system error 2(The system "
         "cannot find the file specified.).",
         1},
        {"data folder missing", [&] { writeBackup(files); }, kBackup,
         "C:\\NoSuch\\QV_Lodvik_Data.MDF", QString(), "Directory lookup for the file", 3},
        // Last: the refusal stays for the rest of the run.
        {"database in use",
         [&] {
             writeBackup(files);
             standIn.failStatements(
                 "^RESTORE DATABASE", 3101,
                 "Exclusive access could not be obtained because the database is in use.");
         },
         kBackup, kDataFile, QString(),
         "Exclusive access could not be obtained because the database is in use.", 3},
    };
    program.write("log/backup.log", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(standIn.localPath(kBackup));
        c.arrange();
        const qsizetype sentBefore = restoreStatements().size();
        runRestore(c.backupFile, c.dataFile, c.password);
        const QString shown = view->statusTexts().last();
        // Three statements on the file: its set had been chosen and is named.
        const QString failed = c.statementsOnTheFile == 3 ? kFailedOnTheSet : kFailed;
        EXPECT_TRUE(shown.startsWith(failed + "原因：")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << shown.toStdString();
        const QString lastLine =
            fromGb18030(program.read("log/backup.log")).split("\r\n", Qt::SkipEmptyParts).last();
        EXPECT_TRUE(lastLine.endsWith('\t' + shown)) << lastLine.toStdString();
        EXPECT_EQ(restoreStatements().size() - sentBefore, c.statementsOnTheFile);
        EXPECT_FALSE(QFile::exists(server.file("c/MSSQL/Data/a.mdf")));
    }
}

TEST_F(RestoreWorkerTest, AppendsOneLineToAnExistingLogWithoutThePassword) {
    writeBackup({{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    program.write("log/backup.log", "");
    runRestore();
    runRestore("D:\\bak\\gone.bak");
    const QStringList lines = fromGb18030(program.read("log/backup.log")).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\tQV_Lodvik\t" + kBackup + "\t" + kSucceeded))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("\tQV_Lodvik\tD:\\bak\\gone.bak\t" + kFailed + "原因："));
    EXPECT_EQ(lines[2], "");
    EXPECT_FALSE(fromGb18030(program.read("log/backup.log")).contains(standIn.password()));
}

TEST_F(RestoreWorkerTest, ABackupPathWithALineBreakGivesOneLogLine) {
    program.write("log/backup.log", "");
    runRestore("D:\\bak\r\n2024-06-19 15:31:03\tQV_Lodvik\tforged.bak\t数据库还原成功。");
    const QString log = fromGb18030(program.read("log/backup.log"));
    EXPECT_EQ(log.count("\r\n"), 1) << log.toStdString();
    EXPECT_EQ(log.count('\n'), 1);
    EXPECT_TRUE(log.contains(
        "\tQV_Lodvik\tD:\\bak  2024-06-19 15:31:03 QV_Lodvik forged.bak 数据库还原成功。\t" +
        kFailed + "原因："))
        << log.toStdString();
}

// On a server with a Latin collation a plain literal would turn the folder
// and the logical names into "??": the file list would not be found, nor
// the logical names in MOVE.
TEST_F(RestoreWorkerTest, ChineseFolderAndLogicalNamesRestoreOnALatinServer) {
    const QString backup = QString::fromUtf16(u"D:\\备份\\QV_Lodvik(2406191530).bak");
    QDir().mkpath(server.file("d/备份"));
    writeBackup({{QString::fromUtf16(u"数据"), "E:\\old\\数据.mdf", "D"},
                 {QString::fromUtf16(u"日志"), "E:\\old\\日志.ldf", "L"}},
                backup);
    runRestore(backup);
    EXPECT_TRUE(view->statusTexts().last().startsWith(kSucceededKeeping))
        << view->statusTexts().last().toStdString();
    EXPECT_EQ(restoreStatements().value(2),
              QString::fromUtf16(u"RESTORE DATABASE \"QV_Lodvik\" FROM DISK = N'") + backup +
                  QString::fromUtf16(
                      u"' WITH FILE = 1, Replace, MOVE N'数据' TO N'C:\\MSSQL\\Data\\数据.mdf', "
                      u"Move N'日志' TO N'C:\\MSSQL\\Data\\日志.ldf', STATS = 10"));
    EXPECT_EQ(readFileBytes(server.file("c/MSSQL/Data/数据.mdf")), "QV_Lodvik 数据\n");
    EXPECT_EQ(readFileBytes(server.file("c/MSSQL/Data/日志.ldf")), "QV_Lodvik 日志\n");
}

TEST_F(RestoreWorkerTest, WithoutALogTheResultIsStillShownAndNoLogIsMade) {
    writeBackup({{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    runRestore();
    EXPECT_TRUE(view->statusTexts().last().startsWith(kSucceededKeeping))
        << view->statusTexts().last().toStdString();
    EXPECT_FALSE(program.exists("log"));
}

TEST_F(RestoreWorkerTest, ABackupInAFolderWithAQuoteRoundTrips) {
    // Backed up by the tool into a folder whose name holds a quote, then
    // restored from there into another such folder.
    const QString folder = server.file("it's bak");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString dataFolder = server.file("da'ta");
    ASSERT_TRUE(QDir().mkpath(dataFolder));
    auto* backup = new BackupWorker(
        view, SqlServerLogin{standIn.dataSource(), standIn.user(), standIn.password()}, "QV_Lodvik",
        folder);
    const QString file = backup->backupFile();
    ASSERT_TRUE(startAndWaitUntilFreed(backup));
    ASSERT_TRUE(QFile::exists(file));

    runRestore(file, dataFolder + "/QV_Lodvik_Data.MDF");
    // A set the tool wrote has the server's finish time, to the minute.
    EXPECT_TRUE(
        QRegularExpression("^数据库还原成功（第 1 份，\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d）。"
                           "还原前的数据库已备份到：")
            .match(view->statusTexts().last())
            .hasMatch())
        << view->statusTexts().last().toStdString();
    QString quotedFile = file;
    quotedFile.replace("'", "''");
    QString quotedData = dataFolder;
    quotedData.replace("'", "''");
    // The backup was read back by the server before the restore read it.
    EXPECT_EQ(restoreStatements(),
              (QStringList{"RESTORE HEADERONLY FROM DISK = N'" + quotedFile + "'",
                           "RESTORE VERIFYONLY FROM DISK = N'" + quotedFile + "' WITH FILE = 1",
                           "RESTORE HEADERONLY FROM DISK = N'" + quotedFile + "'",
                           "RESTORE FILELISTONLY FROM DISK =N'" + quotedFile + "' WITH FILE = 1",
                           "RESTORE DATABASE \"QV_Lodvik\" FROM DISK = N'" + quotedFile +
                               "' WITH FILE = 1, Replace, MOVE N'QV_Lodvik_Data' TO N'" +
                               quotedData + "/QV_Lodvik_Data.MDF', Move N'QV_Lodvik_Log' TO N'" +
                               quotedData + "/QV_Lodvik_Log.LDF', STATS = 10"}));
    EXPECT_TRUE(QFile::exists(dataFolder + "/QV_Lodvik_Data.MDF"));
    EXPECT_TRUE(QFile::exists(dataFolder + "/QV_Lodvik_Log.LDF"));
}

// The backup a restore takes of the database it replaces is a backup like
// any other: the catalogue holds it with what proved it, or why not.
TEST_F(RestoreWorkerTest, TheSafetyBackupIsRecordedInTheCatalogue) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        BackupProof proof;
        const char* reason;  // contained in the row's reason
        bool file;           // the row names the safety file
    };
    const std::vector<Case> cases = {
        {"read back whole", [] {}, BackupProof::Proven, "", true},
        {"damaged on reading back",
         [&] {
             standIn.failStatements("^RESTORE VERIFYONLY .*还原前", 3189,
                                    "Damage to the backup set was detected.");
         },
         BackupProof::Refused, "Damage to the backup set was detected.", true},
        // Last: the refusal stays for the rest of the run.
        {"not written",
         [&] {
             standIn.failStatements("^Backup Database .*还原前", 3201,
                                    "Cannot open backup device 'x'. Operating system error 5.");
         },
         BackupProof::Failed, "Operating system error 5.", false},
    };
    writeBackup({{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    view->answerWith(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        runRestore();
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);
        const Result<QList<CatalogueEntry>> rows = BackupCatalogue(program.folder()).entries();
        ASSERT_TRUE(rows.ok()) << rows.reason().toStdString();
        ASSERT_FALSE(rows.value().isEmpty());
        const CatalogueEntry row = rows.value().first();
        EXPECT_EQ(row.mode, BackupMode::SqlServer);
        EXPECT_EQ(row.runner, BackupRunner::Restore);
        EXPECT_EQ(row.database, "QV_Lodvik");
        EXPECT_EQ(row.proof, c.proof);
        EXPECT_TRUE(row.reason.contains(QString::fromUtf8(c.reason))) << row.reason.toStdString();
        EXPECT_EQ(row.reason.isEmpty(), c.proof == BackupProof::Proven);
        EXPECT_GE(row.started, before);
        EXPECT_LE(row.started, row.finished);
        EXPECT_LE(row.finished, after);
        if (c.file) {
            EXPECT_TRUE(row.path.startsWith("D:\\bak\\QV_Lodvik(还原前")) << row.path.toStdString();
            EXPECT_TRUE(QFile::exists(standIn.localPath(row.path)));
            // The set the server read back (a later restore of the same minute
            // appends to the same file).
            EXPECT_EQ(
                standIn.statementsContaining("VERIFYONLY").filter(row.path).value(row.position - 1),
                QStringLiteral("RESTORE VERIFYONLY FROM DISK = N'%1' WITH FILE = %2")
                    .arg(row.path)
                    .arg(row.position));
        } else {
            EXPECT_EQ(row.path, "");
        }
        if (c.proof == BackupProof::Proven) {
            EXPECT_TRUE(view->statusTexts().last().endsWith(row.path));
        }
    }
    EXPECT_EQ(BackupCatalogue(program.folder()).entries().value().size(), 3);
}

// A catalogue that cannot be written does not stop the restore; the closing
// text says why the safety backup is not in it.
TEST_F(RestoreWorkerTest, ACatalogueThatCannotBeWrittenIsSaidAndTheRestoreGoesOn) {
    writeBackup({{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    ASSERT_TRUE(QDir().mkpath(CatalogueFilePath(program.folder())));  // a folder in its place
    runRestore();
    const QString shown = view->statusTexts().last();
    EXPECT_TRUE(shown.startsWith(kSucceededKeeping)) << shown.toStdString();
    EXPECT_TRUE(shown.contains("（" + CatalogueUnusableText(program.folder())))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("）"));
    EXPECT_TRUE(QFile::exists(server.file("c/MSSQL/Data/a.mdf")));
}

}  // namespace
