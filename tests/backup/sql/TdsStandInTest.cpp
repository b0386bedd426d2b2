// The stand-in itself, through the real client: what it understands of the
// statements, how it maps server paths, and what it writes.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "QtPrinters.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "ThreadSqlConnection.h"

namespace {

class TdsStandInTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(standIn.isRunning());
        standIn.mapDrive('D', folder.path());
        OpenSqlServerConnection(connection.database(),
                                {standIn.dataSource(), standIn.user(), standIn.password()},
                                "master");
    }
    // Runs text in execute mode; the server's message, or empty on success.
    QString run(const QString& text) {
        // Only DatabaseRoutineError is turned into a returned message; any other exception still
        // reaches the test.
        QSqlQuery query(connection.database());
        try {
            // RunToEnd runs the text for its effect, so statements that return no rows, such as
            // BACKUP, can be checked this way.
            RunSqlText(text, SqlTextMode::RunToEnd, query);
            return {};
        } catch (const DatabaseRoutineError& error) {
            return error.message();
        }
    }
    // Runs RESTORE FILELISTONLY and joins LogicalName, PhysicalName and Type with '|', one string
    // per row, e.g. "QV_Lodvik_Data|C:\MSSQL\Data\QV_Lodvik_Data.MDF|D".
    QStringList fileList(const QString& device) {
        QSqlQuery query(connection.database());
        RunSqlText(QStringLiteral("RESTORE FILELISTONLY FROM DISK ='%1'").arg(device),
                   SqlTextMode::Rows, query);
        QStringList rows;
        while (query.next())
            rows << query.value("LogicalName").toString() + '|' +
                        query.value("PhysicalName").toString() + '|' +
                        query.value("Type").toString();
        return rows;
    }

    TempFolder folder;
    TdsStandIn standIn;
    ThreadSqlConnection connection;
};

TEST_F(TdsStandInTest, RecordsEveryStatementExactlyAsSent) {
    // Opening the connection sent the driver's own questions first.
    const qsizetype before = standIn.statements().size();
    EXPECT_EQ(run("select 'one'"), "");
    EXPECT_EQ(run("  whatever the server does not know ;"), "");
    EXPECT_EQ(standIn.statements().mid(before),
              (QStringList{"select 'one'", "  whatever the server does not know ;"}));
}

TEST_F(TdsStandInTest, BackupRecordsTheDatabaseFilesThatFileListOnlyLists) {
    // The '..' is not collapsed before the lookup, so the missing folder 'sub' gives operating
    // system error 3.
    EXPECT_EQ(run("Backup Database \"QV_Lodvik\" To Disk ='D:\\sub\\..\\a.bak'"),
              "Cannot open backup device 'D:\\sub\\..\\a.bak'. Operating system error 3(The "
              "system cannot find the path specified.). BACKUP DATABASE is terminating "
              "abnormally.");
    // A directory named taken.bak makes the target exist but not be writable as a file, which
    // gives error 5 instead of error 3.
    QDir().mkpath(folder.file("taken.bak"));
    EXPECT_EQ(run("Backup Database \"QV_Lodvik\" To Disk ='D:\\taken.bak'"),
              "Cannot open backup device 'D:\\taken.bak'. Operating system error 5(Access is "
              "denied.). BACKUP DATABASE is terminating abnormally.");
    EXPECT_EQ(run("Backup Database \"QV_Lodvik\" To Disk ='D:\\a.bak'"), "");
    // The backup lists the database's data file (type D) and log file (type L) under
    // C:\MSSQL\Data, whatever disk it was written to.
    EXPECT_EQ(fileList("D:\\a.bak"),
              (QStringList{"QV_Lodvik_Data|C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF|D",
                           "QV_Lodvik_Log|C:\\MSSQL\\Data\\QV_Lodvik_Log.LDF|L"}));
}

TEST_F(TdsStandInTest, DoubledQuotesInLiteralsAndIdentifiersAreUnquoted) {
    TdsStandIn::Options options;
    // The name holds both quote kinds, so the identifier needs a doubled double quote while the
    // single quote stays as it is.
    options.database = "Q\"V'x";
    TdsStandIn odd(options);
    odd.mapDrive('D', folder.path());
    // The folder must already exist, or the backup fails with error 3 instead of showing how the
    // quotes were read.
    QDir().mkpath(folder.file("it's"));
    ThreadSqlConnection own;
    OpenSqlServerConnection(own.database(), {odd.dataSource(), odd.user(), odd.password()},
                            "master");
    QSqlQuery query(own.database());
    // Inside "…" a doubled " stands for one, and inside '…' a doubled ' stands for one. The
    // statement therefore names database Q"V'x and the path D:\it's\o'k.bak.
    RunSqlText("Backup Database \"Q\"\"V'x\" To Disk ='D:\\it''s\\o''k.bak'", SqlTextMode::RunToEnd,
               query);
    EXPECT_TRUE(QFile::exists(folder.file("it's/o'k.bak")));
    // An undoubled quote ends the literal early: the rest is a syntax error.
    EXPECT_THROW(RunSqlText("Backup Database \"Q\"\"V'x\" To Disk ='D:\\it's\\x.bak'",
                            SqlTextMode::RunToEnd, query),
                 DatabaseRoutineError);
}

TEST_F(TdsStandInTest, PosixPathsAreUsedAsTheyAre) {
    const QString path = folder.file("posix.bak");
    EXPECT_EQ(run(QStringLiteral("Backup Database \"QV_Lodvik\" To Disk ='%1'").arg(path)), "");
    EXPECT_TRUE(QFile::exists(path));
    // An absolute POSIX path maps to itself. A mapped drive letter maps to the folder with
    // backslashes turned into slashes. An unmapped letter such as E gives an empty string.
    EXPECT_EQ(standIn.localPath(path), path);
    EXPECT_EQ(standIn.localPath("D:\\x\\y.bak"), folder.path() + "/x/y.bak");
    EXPECT_EQ(standIn.localPath("E:\\y.bak"), "");
}

TEST_F(TdsStandInTest, RestoreWritesTheMovedFilesOrNamesTheUnknownLogicalFile) {
    // Writes a backup file directly, with no BACKUP statement, holding one database and the given
    // logical name, original path and type for each file.
    TdsStandIn::writeBackupFile(
        folder.file("two.bak"), "QV_Lodvik",
        {{"Dat", "E:\\old\\a.mdf", "D"}, {"Lg", "E:\\old\\a_log.ldf", "L"}});
    EXPECT_EQ(run("RESTORE DATABASE \"QV_Lodvik\" FROM DISK = 'D:\\two.bak' WITH  Replace, MOVE "
                  "'Dat' TO 'D:\\a.mdf', Move 'Lg' TO 'D:\\a_log.ldf'"),
              "");
    // Each restored file holds the database name and its logical name followed by a newline, so
    // the check shows which logical file went where.
    EXPECT_EQ(readFileBytes(folder.file("a.mdf")), "QV_Lodvik Dat\n");
    EXPECT_EQ(readFileBytes(folder.file("a_log.ldf")), "QV_Lodvik Lg\n");

    // One unknown logical name refuses the whole restore, even though the other MOVE is valid.
    EXPECT_EQ(run("RESTORE DATABASE \"QV_Lodvik\" FROM DISK = 'D:\\two.bak' WITH  Replace, MOVE "
                  "'Nope' TO 'D:\\n.mdf', Move 'Lg' TO 'D:\\a_log.ldf'"),
              "Logical file 'Nope' is not part of database 'QV_Lodvik'. Use RESTORE FILELISTONLY "
              "to list the logical file names. RESTORE DATABASE is terminating abnormally.");
    // A file the statement does not move goes back where it was, which here
    // is a folder nobody mapped.
    EXPECT_TRUE(run("RESTORE DATABASE \"QV_Lodvik\" FROM DISK = 'D:\\two.bak' WITH  Replace, MOVE "
                    "'Dat' TO 'D:\\b.mdf'")
                    .startsWith("Directory lookup for the file \"E:\\old\\a_log.ldf\" failed"));
    // The failed restore leaves no file behind for 'Dat', although its own MOVE target was mapped.
    EXPECT_FALSE(QFile::exists(folder.file("b.mdf")));
}

TEST_F(TdsStandInTest, InjectedFailuresAndDelaysApplyToMatchingStatementsOnly) {
    // The pattern is matched against the statement text. Matching statements fail with the given
    // error number and message instead of running.
    standIn.failStatements(
        "^RESTORE DATABASE", 3101,
        "Exclusive access could not be obtained because the database is in use.");
    standIn.delayStatements("slow", 300);
    EXPECT_EQ(run("RESTORE DATABASE \"QV_Lodvik\" FROM DISK = 'D:\\x.bak'"),
              "Exclusive access could not be obtained because the database is in use.");
    // A statement that matches only the delay still succeeds. This test checks that it succeeds,
    // not how long it takes.
    EXPECT_EQ(run("select 'slow'"), "");
    EXPECT_EQ(run("select 'fast'"), "");
}

TEST_F(TdsStandInTest, ADatabaseThatIsNotThereRefusesItsLogin) {
    standIn.setDatabasePresent(false);
    ThreadSqlConnection own;
    // OpenSqlServer reports a verdict instead of throwing, so the reason the login was refused can
    // be examined.
    const ConnectionCheckResult check = OpenSqlServer(
        own.database(), {standIn.dataSource(), standIn.user(), standIn.password()}, "QV_Lodvik");
    // Both sides are cast to int so that a mismatch prints as plain numbers.
    EXPECT_EQ(int(check.verdict), int(ConnectionVerdict::DatabaseMissing));
    const QString message = check.reason;
    EXPECT_TRUE(message.contains(
        "Cannot open database \"QV_Lodvik\" requested by the login. The login failed."))
        << message.toStdString();
}

// One collation case: name becomes the test-name suffix, literal is written after "select", and
// seen is the text the row must carry back.
struct LiteralCase {
    const char* name;
    const char* collation;
    const char16_t* literal;
    const char16_t* seen;
};

class TdsLiteralTest : public ::testing::TestWithParam<LiteralCase> {};

// As a server does: a plain literal goes through the code page of the
// collation, a character it lacks becoming "?"; a Unicode literal stays whole.
TEST_P(TdsLiteralTest, PlainLiteralsGoThroughTheCollationsCodePage) {
    TdsStandIn::Options options;
    options.collation = QString::fromLatin1(GetParam().collation);
    TdsStandIn standIn(options);
    ThreadSqlConnection connection;
    OpenSqlServerConnection(connection.database(),
                            {standIn.dataSource(), standIn.user(), standIn.password()}, "master");
    QSqlQuery query(connection.database());
    RunSqlText(QStringLiteral("select ") + QString::fromUtf16(GetParam().literal),
               SqlTextMode::Rows, query);
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QString::fromUtf16(GetParam().seen));
}

INSTANTIATE_TEST_SUITE_P(
    Collations, TdsLiteralTest,
    ::testing::Values(
        LiteralCase{"LatinPlain", "Latin1_General_CI_AS", u"'D:\\备份\\café'", u"D:\\??\\café"},
        LiteralCase{"LatinUnicode", "Latin1_General_CI_AS", u"N'D:\\备份'", u"D:\\备份"},
        LiteralCase{"ChinesePlain", "Chinese_PRC_CI_AS", u"'D:\\备份'", u"D:\\备份"},
        LiteralCase{"ChinesePlainLacking", "Chinese_PRC_CI_AS", u"'Ωmega ∰'", u"Ωmega ?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TdsStandInTest, APlainLiteralWithAChinesePathFailsOnALatinServer) {
    QDir().mkpath(folder.file("备份"));
    EXPECT_EQ(run(QString::fromUtf16(u"Backup Database \"QV_Lodvik\" To Disk ='D:\\备份\\a.bak'")),
              "Cannot open backup device 'D:\\??\\a.bak'. Operating system error 3(The system "
              "cannot find the path specified.). BACKUP DATABASE is terminating abnormally.");
    // The N literal keeps the characters, so the same path now resolves to the existing folder.
    EXPECT_EQ(run(QString::fromUtf16(u"Backup Database \"QV_Lodvik\" To Disk =N'D:\\备份\\a.bak'")),
              "");
    EXPECT_TRUE(QFile::exists(folder.file("备份/a.bak")));
}

}  // namespace

namespace {

class TdsVersionTest : public ::testing::TestWithParam<const char*> {};

// The tool speaks TDS 7.1; the stand-in also follows a driver that asks for a
// later version (wider row counts and message line numbers, batch headers).
TEST_P(TdsVersionTest, AnswersQueriesAndErrorsInEveryVersion) {
    TempFolder folder;
    TdsStandIn standIn;
    standIn.mapDrive('D', folder.path());
    ThreadSqlConnection connection;
    // The tool's own connection string, with another version asked for.
    QString text = FreeTdsConnectionString(
        {standIn.dataSource(), standIn.user(), standIn.password()}, "QV_Lodvik");
    // Only the version attribute is changed. The rest of the string stays the tool's own, so each
    // case differs from the tool in nothing but the TDS version.
    text.replace("TDS_Version=7.1", QStringLiteral("TDS_Version=") + GetParam());
    connection.database().setDatabaseName(text);
    // Opening with the edited string directly is what carries the chosen version to the driver.
    ASSERT_TRUE(connection.database().open())
        << ServerMessage(connection.database().lastError()).toStdString();
    QSqlQuery query(connection.database());
    RunSqlText("select * from sysdatabases where name='QV_Lodvik'", SqlTextMode::Rows, query);
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value("filename").toString(), "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF");
    RunSqlText("Backup Database \"QV_Lodvik\" To Disk ='D:\\v.bak'", SqlTextMode::RunToEnd, query);
    EXPECT_TRUE(QFile::exists(folder.file("v.bak")));
    // Reading a file list from a backup file that does not exist must surface as a server error in
    // every version.
    EXPECT_THROW(
        RunSqlText("RESTORE FILELISTONLY FROM DISK ='D:\\none.bak'", SqlTextMode::Rows, query),
        DatabaseRoutineError);
}

INSTANTIATE_TEST_SUITE_P(Versions, TdsVersionTest, ::testing::Values("7.1", "7.2", "7.3", "7.4"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names allow only letters, digits and underscores, so "7.1"
                             // becomes "7_1" and the case is named "Tds7_1".
                             name[1] = '_';
                             return "Tds" + name;
                         });

}  // namespace

namespace {
// Collects one column's values from every row, in row order. No rows give an empty list.
QStringList Column(const QueryRows& rows, const QString& column) {
    QStringList values;
    for (qsizetype row = 0; row < rows.rows.size(); ++row) values << rows.value(row, column);
    return values;
}
}  // namespace

// A file holds backup sets: without INIT a backup is appended, WITH INIT the
// file starts again; every read names its set, and a set that is not there
// is refused as a server refuses it.
TEST_F(TdsStandInTest, BackupSetsAreAppendedListedAndReadByPosition) {
    const QSqlDriver* driver = connection.database().driver();
    const QString device = QStringLiteral("D:\\sets.bak");
    // No INIT is given, so each of the three backups is appended as a new set at positions 1, 2
    // and 3.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(run("Backup Database \"QV_Lodvik\" To Disk =N'" + device + "'"), "");
    const QueryRows header =
        RowsOf(driver, "RESTORE HEADERONLY FROM DISK = N'" + device + "'", nullptr, 30);
    EXPECT_EQ(Column(header, "Position"), (QStringList{"1", "2", "3"}));
    EXPECT_EQ(Column(header, "DatabaseName"), (QStringList{"QV_Lodvik", "QV_Lodvik", "QV_Lodvik"}));
    EXPECT_FALSE(header.value(2, "BackupFinishDate").isEmpty());
    EXPECT_EQ(run("RESTORE VERIFYONLY FROM DISK = N'" + device + "' WITH FILE = 3"), "");
    // The file holds three sets, so FILE = 4 is refused with the server's "Cannot find file ID"
    // message.
    EXPECT_EQ(run("RESTORE VERIFYONLY FROM DISK = N'" + device + "' WITH FILE = 4"),
              "Cannot find file ID 4 on device 'D:\\sets.bak'. VERIFY DATABASE is terminating "
              "abnormally.");
    // Set 2 lists the database's data and log files, hence two rows.
    EXPECT_EQ(RowsOf(driver, "RESTORE FILELISTONLY FROM DISK =N'" + device + "' WITH FILE = 2",
                     nullptr, 30)
                  .rows.size(),
              2);
    // WITH INIT starts the file again, so the header now shows a single set at position 1.
    EXPECT_EQ(run("Backup Database \"QV_Lodvik\" To Disk =N'" + device + "' WITH INIT"), "");
    EXPECT_EQ(
        Column(RowsOf(driver, "RESTORE HEADERONLY FROM DISK = N'" + device + "'", nullptr, 30),
               "Position"),
        QStringList{"1"});
    // Every backup is a row of the server's history.
    const QueryRows history = RowsOf(
        driver,
        "SELECT s.position, m.physical_device_name FROM msdb..backupset s JOIN "
        "msdb..backupmediafamily m ON m.media_set_id = s.media_set_id WHERE s.database_name = "
        "N'QV_Lodvik' ORDER BY s.backup_finish_date DESC",
        nullptr, 30);
    // The history keeps all four backups, newest first: the INIT backup at position 1, then the
    // appended sets 3, 2 and 1.
    EXPECT_EQ(Column(history, "position"), (QStringList{"1", "3", "2", "1"}));
}

// Each browsing procedure answers, or is refused with 229 when told to.
TEST_F(TdsStandInTest, BrowsingProceduresAnswerOrAreRefused) {
    const QSqlDriver* driver = connection.database().driver();
    // A subdirectory and a file give xp_dirtree one entry of each kind to report.
    QDir().mkpath(folder.file("bak/sub"));
    folder.write("bak/a.bak", "x");
    // Only drive D has been mapped, so it is the only fixed drive reported.
    EXPECT_EQ(Column(RowsOf(driver, "EXEC master..xp_fixeddrives", nullptr, 30), "drive"),
              QStringList{"D"});
    const QueryRows tree = RowsOf(driver, "EXEC master..xp_dirtree N'D:\\bak', 1, 1", nullptr, 30);
    EXPECT_EQ(Column(tree, "subdirectory"), (QStringList{"a.bak", "sub"}));
    // The file column is 1 for the file a.bak and 0 for the directory sub.
    EXPECT_EQ(Column(tree, "file"), (QStringList{"1", "0"}));
    // "backupset" is a table, not a procedure, so the refusal also covers SELECTs from
    // msdb..backupset.
    const QStringList procedures = {"xp_fixeddrives", "xp_dirtree", "xp_instance_regread",
                                    "backupset"};
    standIn.refuseProcedures(procedures);
    for (const QString& text :
         {QStringLiteral("EXEC master..xp_fixeddrives"),
          QStringLiteral("EXEC master..xp_dirtree N'D:\\bak', 1, 1"),
          QStringLiteral("EXEC master..xp_instance_regread N'HKEY_LOCAL_MACHINE', "
                         "N'Software\\Microsoft\\MSSQLServer\\MSSQLServer', N'BackupDirectory'"),
          QStringLiteral("SELECT * FROM msdb..backupset")}) {
        SCOPED_TRACE(text.toStdString());
        try {
            RowsOf(driver, text, nullptr, 30);
            // Reaching this line means RowsOf returned rows, so the refusal did not happen.
            ADD_FAILURE() << "not refused";
        } catch (const DatabaseRoutineError& error) {
            EXPECT_TRUE(error.message().contains("permission was denied"))
                << error.message().toStdString();
        }
    }
}

namespace {

// The stand-in's encryption as the driver meets it: what PRELOGIN settles,
// whether the login travelled inside TLS, and whether the rest of the session
// still works after the login (TLS dropped or kept).
struct EncryptionCase {
    const char* name;
    // One of notSupported, off, on or required, as the cases below use.
    const char* server;  // the stand-in's PRELOGIN answer
    const char* client;  // the driver's Encryption= attribute, unchecked
    // Whether opening the connection must succeed.
    bool connects;
    // Whether the one recorded login must have arrived over TLS, with one TLSv1.2 handshake
    // recorded.
    bool loginInsideTls;
};

class TdsEncryptionTest : public ::testing::TestWithParam<EncryptionCase> {};

TEST_P(TdsEncryptionTest, TheLoginTravelsInsideTlsWhenBothSidesAgree) {
    const EncryptionCase& c = GetParam();
    TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    TdsStandIn::Options options;
    options.encryption = c.server;
    options.certificate = certificates.certificate(TestCertificates::Kind::SelfSigned);
    options.key = certificates.key(TestCertificates::Kind::SelfSigned);
    TdsStandIn standIn(options);
    ThreadSqlConnection connection;
    connection.database().setDatabaseName(
        FreeTdsConnectionString({standIn.dataSource(), standIn.user(), standIn.password(),
                                 LoginEncryptionFromText(c.client)},
                                "QV_Lodvik"));
    ASSERT_EQ(connection.database().open(), c.connects)
        << ServerMessage(connection.database().lastError()).toStdString();
    if (!c.connects) {
        // Refused before any login: the server received no password at all.
        EXPECT_TRUE(standIn.receivedLogins().isEmpty());
        return;
    }
    ASSERT_EQ(standIn.receivedLogins().size(), 1);
    EXPECT_EQ(standIn.receivedLogins()[0].insideTls, c.loginInsideTls);
    // A TLS handshake is recorded only when the login went inside TLS, and then exactly one, at
    // TLSv1.2.
    EXPECT_EQ(standIn.tlsHandshakes(), c.loginInsideTls ? QStringList{"TLSv1.2"} : QStringList{});
    QSqlQuery query(connection.database());
    // The query proves the session still works after the login, whether TLS then stopped or stayed
    // for the whole session.
    RunSqlText("select * from sysdatabases where name='QV_Lodvik'", SqlTextMode::Rows, query);
    EXPECT_TRUE(query.next());
}

INSTANTIATE_TEST_SUITE_P(
    Encryption, TdsEncryptionTest,
    ::testing::Values(EncryptionCase{"NoTlsOnEitherSide", "notSupported", "off", true, false},
                      EncryptionCase{"RequestMeetsNoTls", "notSupported", "request", true, false},
                      EncryptionCase{"RequireMeetsNoTls", "notSupported", "require", false, false},
                      EncryptionCase{"LoginAloneEncrypted", "off", "request", true, true},
                      EncryptionCase{"ClientWithoutTlsOnAnOffServer", "off", "off", true, false},
                      EncryptionCase{"RequireOnAnOffServer", "off", "require", true, true},
                      EncryptionCase{"WholeSessionOnRequest", "on", "request", true, true},
                      EncryptionCase{"WholeSessionRequired", "required", "require", true, true},
                      EncryptionCase{"ServerRequiresAClientWithout", "required", "off", false,
                                     false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
