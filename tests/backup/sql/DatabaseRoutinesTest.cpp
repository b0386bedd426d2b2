#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTcpServer>
#include <QThread>
#include <thread>

#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "QtPrinters.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "ThreadSqlConnection.h"

namespace {

const QString kSysdatabases = QStringLiteral("select * from sysdatabases where name='QV_Lodvik'");

QString backupStatement(const QString& path) {
    return QStringLiteral("Backup Database \"QV_Lodvik\" To Disk ='%1'").arg(path);
}

// A connection to the stand-in made the way the workers make theirs.
class StandInConnectionTest : public ::testing::Test {
  protected:
    // Opens the connection as the workers do, with the password given.
    ConnectionCheckResult connect(const QString& password, const QString& catalog = "master") {
        return OpenSqlServer(connection.database(),
                             {standIn.dataSource(), standIn.user(), password}, catalog, 5);
    }
    void open() {
        const ConnectionCheckResult check = connect(standIn.password());
        ASSERT_EQ(int(check.verdict), int(ConnectionVerdict::Connected))
            << ConnectionCauseText(check).toStdString();
    }
    // Logged in to QV_Lodvik, with the server's D: drive this test's folder.
    void openWithDriveD() {
        standIn.mapDrive('D', folder.path());
        ASSERT_EQ(int(connect(standIn.password(), "QV_Lodvik").verdict),
                  int(ConnectionVerdict::Connected));
    }
    // The connection still answers a query, and the stand-in has answered
    // everything before it.
    void expectTheConnectionStillAnswers() {
        QSqlQuery after(connection.database());
        RunSqlText("select 'after'", SqlTextMode::Rows, after);
        ASSERT_TRUE(after.next());
        EXPECT_EQ(after.value(0).toString(), "after");
    }
    TempFolder folder;
    TdsStandIn standIn;
    ThreadSqlConnection connection;
};

TEST_F(StandInConnectionTest, LogsInWithTheRightPasswordOnly) {
    ASSERT_TRUE(standIn.isRunning());
    EXPECT_EQ(int(connect(standIn.password()).verdict), int(ConnectionVerdict::Connected));
    const ConnectionCheckResult refused = connect("wrong");
    EXPECT_EQ(int(refused.verdict), int(ConnectionVerdict::LoginRefused));
    EXPECT_TRUE(refused.reason.endsWith("Login failed for user 'sa'."));
}

TEST_F(StandInConnectionTest, PasswordWithConnectionStringCharactersReachesTheServerIntact) {
    TdsStandIn::Options options;
    options.password = QString::fromUtf8("p;w}d{=x'\"密}");
    TdsStandIn special(options);
    const ConnectionCheckResult check = OpenSqlServer(
        connection.database(), {special.dataSource(), special.user(), options.password}, "master");
    EXPECT_EQ(int(check.verdict), int(ConnectionVerdict::Connected))
        << ConnectionCauseText(check).toStdString();
}

TEST_F(StandInConnectionTest, CatalogWithASemicolonCannotAddAttributes) {
    // Unquoted, "x;DATABASE=master" would log in to master; quoted it is one
    // catalog name that the server does not know.
    EXPECT_EQ(int(connect(standIn.password(), "x;DATABASE=master").verdict),
              int(ConnectionVerdict::DatabaseMissing));
    EXPECT_EQ(standIn.logins(), QStringList{"sa@x;DATABASE=master"});
}

TEST_F(StandInConnectionTest, OpeningAgainLogsInAfreshToTheNewCatalog) {
    open();
    EXPECT_EQ(int(connect(standIn.password(), "QV_Lodvik").verdict),
              int(ConnectionVerdict::Connected));
    EXPECT_TRUE(connection.database().databaseName().contains("DATABASE=QV_Lodvik;"));
    EXPECT_EQ(standIn.logins(), (QStringList{"sa@master", "sa@QV_Lodvik"}));
}

TEST_F(StandInConnectionTest, OpenModeGivesTheRowsOfTheQuery) {
    open();
    QSqlQuery query(connection.database());
    RunSqlText("select 'something else'", SqlTextMode::Rows, query);
    RunSqlText(kSysdatabases, SqlTextMode::Rows, query);
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value("filename").toString(), "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    EXPECT_FALSE(query.next());
    EXPECT_EQ(standIn.statements().last(), kSysdatabases);
    EXPECT_TRUE(standIn.statementsSentAsCalls().isEmpty());

    standIn.setDatabasePresent(false);
    RunSqlText(kSysdatabases, SqlTextMode::Rows, query);
    EXPECT_FALSE(query.next());
}

class ExecuteModeTest : public StandInConnectionTest, public ::testing::WithParamInterface<bool> {};

// Whether the driver reads the whole backup in its first call (FreeTDS with
// results that carry no row count) or hands over each progress result on its
// own, the call returns only once the server has written the file.
TEST_P(ExecuteModeTest, ReturnsOnlyWhenTheBackupIsWritten) {
    standIn.setProgressStepMs(40);
    standIn.setCountProgressResults(GetParam());
    openWithDriveD();
    QSqlQuery query(connection.database());
    RunSqlText(backupStatement("D:\\x.bak"), SqlTextMode::RunToEnd, query);
    EXPECT_TRUE(QFile::exists(folder.file("x.bak")));
    // As a plain batch, even on a query left scrollable by its maker.
    EXPECT_TRUE(standIn.statementsSentAsCalls().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ProgressResults, ExecuteModeTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Counted" : "Uncounted"; });

TEST_F(StandInConnectionTest, AClientThatStopsReadingEarlyLeavesNoFinishedBackup) {
    // What RunSqlText must not do: take the statement's first result for the
    // end. Closing the statement then cancels the backup on the server.
    standIn.mapDrive('D', folder.path());
    standIn.setProgressStepMs(40);
    standIn.setCountProgressResults(true);
    ASSERT_EQ(int(connect(standIn.password(), "QV_Lodvik").verdict),
              int(ConnectionVerdict::Connected));
    {
        QSqlQuery query(connection.database());
        query.setForwardOnly(true);
        ASSERT_TRUE(query.exec(backupStatement("D:\\early.bak")));
        query.finish();
    }
    // The connection still works after the cancel.
    expectTheConnectionStillAnswers();
    EXPECT_FALSE(QFile::exists(folder.file("early.bak")));
}

struct StatementErrorCase {
    const char* name;
    const char* statement;
    const char* message;
};

class StatementErrorTest : public StandInConnectionTest,
                           public ::testing::WithParamInterface<StatementErrorCase> {};

TEST_P(StatementErrorTest, ThrowsTheServersMessage) {
    folder.write("junk.bak", "not a backup");
    openWithDriveD();
    QSqlQuery query(connection.database());
    try {
        RunSqlText(QString::fromUtf8(GetParam().statement), SqlTextMode::RunToEnd, query);
        FAIL() << "no error";
    } catch (const DatabaseRoutineError& error) {
        EXPECT_EQ(error.message(), QString::fromUtf8(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Statements, StatementErrorTest,
    ::testing::Values(
        StatementErrorCase{
            "MissingBackupFolder", "Backup Database \"QV_Lodvik\" To Disk ='D:\\none\\x.bak'",
            "Cannot open backup device 'D:\\none\\x.bak'. Operating system error 3(The system "
            "cannot find the path specified.). BACKUP DATABASE is terminating abnormally."},
        StatementErrorCase{
            "NotABackup", "RESTORE FILELISTONLY FROM DISK ='D:\\junk.bak'",
            "The media family on device 'D:\\junk.bak' is incorrectly formed. SQL Server cannot "
            "process this media family. RESTORE FILELIST is terminating abnormally."},
        StatementErrorCase{"MissingBackupFile", "RESTORE FILELISTONLY FROM DISK ='D:\\gone.bak'",
                           "Cannot open backup device 'D:\\gone.bak'. Operating system error "
                           "2(The system cannot find the file specified.). RESTORE FILELIST is "
                           "terminating abnormally."}),
    [](const auto& info) { return std::string(info.param.name); });

class DroppedConnectionTest : public StandInConnectionTest,
                              public ::testing::WithParamInterface<bool> {};

// The server goes away after some progress: the reason says the connection
// was lost, with none of the progress messages that came before.
TEST_P(DroppedConnectionTest, SaysTheConnectionWasLost) {
    standIn.setCountProgressResults(GetParam());
    standIn.dropBackupAfterPercent(30);
    openWithDriveD();
    QSqlQuery query(connection.database());
    try {
        RunSqlText(backupStatement("D:\\x.bak"), SqlTextMode::RunToEnd, query);
        FAIL() << "no error";
    } catch (const DatabaseRoutineError& error) {
        EXPECT_EQ(error.message(), ConnectionLostText());
    }
    EXPECT_FALSE(QFile::exists(folder.file("x.bak")));
}

INSTANTIATE_TEST_SUITE_P(ProgressResults, DroppedConnectionTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Counted" : "Uncounted"; });

// Another thread cancels a running backup: the statement ends at once with
// the cancel, the server leaves no file, and the connection is still usable.
TEST_F(StandInConnectionTest, ACancelFromAnotherThreadEndsTheStatement) {
    standIn.setProgressStepMs(500);
    openWithDriveD();
    StatementCancel cancel;
    std::thread canceller([&] {
        // Until the statement has surely gone out, and again meanwhile, as the
        // window does.
        for (int i = 0; i < 20; ++i) {
            QThread::msleep(100);
            cancel.cancel();
        }
    });
    QElapsedTimer clock;
    clock.start();
    QSqlQuery query(connection.database());
    EXPECT_THROW(
        RunSqlText(backupStatement("D:\\cancelled.bak"), SqlTextMode::RunToEnd, query, &cancel),
        StatementCancelled);
    EXPECT_LT(clock.elapsed(), 3000);
    canceller.join();
    EXPECT_FALSE(QFile::exists(folder.file("cancelled.bak")));
    // A statement after a cancel does not start at all.
    EXPECT_THROW(RunSqlText("select 'after'", SqlTextMode::RunToEnd, query, &cancel),
                 StatementCancelled);
    expectTheConnectionStillAnswers();
}

// A server that takes the login and then never answers the query, not even
// its cancel, holds the query only as long as the bound.
TEST_F(StandInConnectionTest, ASilentServerHoldsTheFirstRowQueryOnlyForItsBound) {
    standIn.silenceStatements("sysdatabases");
    open();
    QElapsedTimer clock;
    clock.start();
    EXPECT_THROW(FirstRowText(connection.database().driver(), kSysdatabases, "filename", 1),
                 ConnectionFailed);
    EXPECT_LT(clock.elapsed(), 5000);
}

TEST_F(StandInConnectionTest, FirstRowTextGivesTheColumnOfTheFirstRowOrNothing) {
    open();
    const QSqlDriver* driver = connection.database().driver();
    EXPECT_EQ(FirstRowText(driver, kSysdatabases, "FileName", 15),
              "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    standIn.setDatabasePresent(false);
    EXPECT_EQ(FirstRowText(driver, kSysdatabases, "filename", 15), "");
}

struct FileSizeCase {
    qint64 bytes;  // -1: no file
    double megabytes;
};

class FileSizeTest : public ::testing::TestWithParam<FileSizeCase> {};

TEST_P(FileSizeTest, MeasuresInUnroundedMegabytes) {
    TempFolder folder;
    if (GetParam().bytes >= 0) folder.write("f.bak", QByteArray(GetParam().bytes, 'x'));
    EXPECT_DOUBLE_EQ(FileSizeMB(folder.file("f.bak")), GetParam().megabytes);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileSizeTest,
                         ::testing::Values(FileSizeCase{-1, 0}, FileSizeCase{0, 0},
                                           FileSizeCase{1048576, 1}, FileSizeCase{1572864, 1.5},
                                           FileSizeCase{512, 512.0 / 1048576}));

TEST(FileSizeMBTest, AFileThatCannotBeOpenedIsAnError) {
    TempFolder folder;
    QDir().mkpath(folder.file("a-folder"));
    EXPECT_THROW(FileSizeMB(folder.file("a-folder")), DatabaseRoutineError);
}

TEST(ThreadSqlConnectionTest, EachConnectionHasItsOwnNameAndIsRemovedWithIt) {
    QString first;
    {
        ThreadSqlConnection a;
        ThreadSqlConnection b;
        first = a.name();
        EXPECT_NE(a.name(), b.name());
        EXPECT_TRUE(QSqlDatabase::contains(a.name()));
        EXPECT_EQ(a.database().driverName(), "QODBC");
    }
    EXPECT_FALSE(QSqlDatabase::contains(first));
}

}  // namespace
