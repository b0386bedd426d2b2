#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ConnectionCheck.h"
#include "InstanceBrowser.h"
#include "OdbcStatement.h"
#include "QtPrinters.h"
#include "SqlServerConnection.h"
#include "StatementFailure.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "ThreadSqlConnection.h"

namespace {

// A short bound keeps the silent cases quick; each is measured against it.
constexpr int kBoundSeconds = 3;

// A loopback port where nothing listens: taken from the system, then given
// back before anybody connects.
quint16 ClosedLoopbackPort() {
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    const quint16 port = listener.serverPort();
    listener.close();
    return port;
}

sockaddr_in Loopback(quint16 port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port whose listener never accepts and whose queue is full: the system
// drops every further connection request unanswered, as a firewall that
// drops packets does.
class DroppingListener {
  public:
    DroppingListener() {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = Loopback(0);
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FListener, 0);
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // Fill the queue until a connection no longer completes at once.
        for (int i = 0; i < 16; ++i) {
            const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            FClients.push_back(client);
            const sockaddr_in to = Loopback(FPort);
            ::connect(client, reinterpret_cast<const sockaddr*>(&to), sizeof to);
            pollfd waiting{client, POLLOUT, 0};
            if (::poll(&waiting, 1, 300) == 0) break;
        }
    }
    ~DroppingListener() {
        for (const int client : FClients) ::close(client);
        ::close(FListener);
    }
    quint16 port() const { return FPort; }

  private:
    int FListener = -1;
    quint16 FPort = 0;
    std::vector<int> FClients;
};

// The server's browser on UDP 1434 of loopback: answers the question for all
// instances with answer, or with nothing when answer is empty.
class BrowserStandIn {
  public:
    explicit BrowserStandIn(const QByteArray& answer) : FAnswer(answer) {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        const sockaddr_in address = Loopback(kServerBrowserPort);
        FBound = ::bind(FSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        FThread = std::thread([this] { Serve(); });
    }
    ~BrowserStandIn() {
        FStop = true;
        FThread.join();
        ::close(FSocket);
    }
    bool bound() const { return FBound; }
    int questions() const { return FQuestions; }

    // An answer as the browser words it: a head, its length, the instances.
    static QByteArray Answer(const QString& instances) {
        const QByteArray text = instances.toLatin1();
        QByteArray answer;
        answer.append(char(0x05));
        answer.append(char(text.size() & 0xff));
        answer.append(char(text.size() >> 8));
        return answer + text;
    }

  private:
    void Serve() {
        while (!FStop) {
            pollfd waiting{FSocket, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0) continue;
            char question[64];
            sockaddr_in from{};
            socklen_t length = sizeof from;
            const ssize_t got = ::recvfrom(FSocket, question, sizeof question, 0,
                                           reinterpret_cast<sockaddr*>(&from), &length);
            if (got != 1 || question[0] != 0x03) continue;
            ++FQuestions;
            if (!FAnswer.isEmpty())
                ::sendto(FSocket, FAnswer.constData(), FAnswer.size(), 0,
                         reinterpret_cast<sockaddr*>(&from), length);
        }
    }

    QByteArray FAnswer;
    int FSocket = -1;
    bool FBound = false;
    std::atomic<bool> FStop{false};
    std::atomic<int> FQuestions{0};
    std::thread FThread;
};

// The seconds a text says were waited ("在 3 秒内"); -1 when it names none.
int SecondsNamed(const QString& text) {
    static const QRegularExpression seconds(QStringLiteral("(\\d+) 秒"));
    const QRegularExpressionMatch match = seconds.match(text);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Chinese comes first: the part before any parenthesis holds a Han character,
// so the server's or the driver's words never stand alone.
bool ChineseBeforeAnyParenthesis(const QString& text) {
    static const QRegularExpression open(QStringLiteral("[(（]"));
    const qsizetype first = text.indexOf(open);
    static const QRegularExpression han(QStringLiteral("\\p{Han}"));
    return text.left(first < 0 ? text.size() : first).contains(han);
}

}  // namespace

TEST(ProductYearTest, NamesTheReleasesByTheirYear) {
    const struct {
        const char* version;
        const char* name;
    } cases[] = {
        {"8.00.2039", "SQL Server 2000"},
        {"9.00.5000.00", "SQL Server 2005"},
        {"10.0.6000.29", "SQL Server 2008"},
        {"10.50.6000.34", "SQL Server 2008 R2"},
        {"11.0.7001.0", "SQL Server 2012"},
        {"12.0.6024.0", "SQL Server 2014"},
        {"13.0.5026.0", "SQL Server 2016"},
        {"14.0.3456.2", "SQL Server 2017"},
        {"15.0.4312.2", "SQL Server 2019"},
        {"16.0.1000.6", "SQL Server 2022"},
        {"17.0.100.1", ""},
        {"", ""},
        {"version", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ProductYearName(c.version), c.name) << c.version;
}

TEST(DataSourceTest, SplitsHostPortAndInstance) {
    const struct {
        const char* typed;
        const char* host;
        quint16 port;
        const char* instance;
        bool portNotNumber;
    } cases[] = {
        {"db.example", "db.example", 1433, "", false},
        {" 127.0.0.1,14330 ", "127.0.0.1", 14330, "", false},
        {"srv\\SQLEXPRESS", "srv", 0, "SQLEXPRESS", false},
        {"srv\\SQLEXPRESS,1500", "srv", 1500, "SQLEXPRESS", false},
        {"srv,port", "srv", 0, "", true},
        {"127.0.0.1,14x33", "127.0.0.1", 0, "", true},
        {"srv,70000", "srv", 0, "", true},
        {"srv,", "srv", 0, "", true},
        {"", "", 1433, "", false},
    };
    for (const auto& c : cases) {
        const DataSourceAddress address = ParseDataSource(QString::fromLatin1(c.typed));
        EXPECT_EQ(address.host, c.host) << c.typed;
        EXPECT_EQ(address.port, c.port) << c.typed;
        EXPECT_EQ(address.instance, c.instance) << c.typed;
        EXPECT_EQ(address.portNotNumber, c.portNotNumber) << c.typed;
    }
}

TEST(BrowserAnswerTest, FindsTheInstanceInAnyCaseAndTellsWhatIsMissing) {
    const QByteArray two = BrowserStandIn::Answer(
        "ServerName;DB1;InstanceName;SQLEXPRESS;IsClustered;No;Version;15.0.2000.5;tcp;49172;;"
        "ServerName;DB1;InstanceName;NOTCP;IsClustered;No;Version;15.0.2000.5;np;\\\\DB1\\pipe\\"
        "MSSQL$NOTCP\\sql\\query;;");
    const InstanceLookup found = InstanceInBrowserAnswer(two, "sqlexpress");
    EXPECT_EQ(found.result, InstanceLookup::Port);
    EXPECT_EQ(found.port, 49172);
    EXPECT_EQ(InstanceInBrowserAnswer(two, "NOTCP").result, InstanceLookup::WithoutTcp);
    const InstanceLookup missing = InstanceInBrowserAnswer(two, "OTHER");
    EXPECT_EQ(missing.result, InstanceLookup::NotListed);
    EXPECT_EQ(missing.instances, (QStringList{"SQLEXPRESS", "NOTCP"}));
    EXPECT_EQ(InstanceInBrowserAnswer("\x05", "SQLEXPRESS").result, InstanceLookup::Silent);
    EXPECT_EQ(InstanceInBrowserAnswer("junk", "SQLEXPRESS").result, InstanceLookup::Silent);
}

// Each way an opening can fail gives its own kind and a Chinese sentence for
// it, and ends within the bound; a text that names a time names the wait
// that really happened. The peers are real: FreeTDS against the TDS
// stand-in, loopback ports where nothing listens, where a listener stays
// silent or where connections are dropped, and a browser on UDP 1434.
TEST(OpenSqlServerTest, EachFailureHasItsKindItsSentenceAndItsTime) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    QTcpServer silent;  // takes connections (the system does) and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    DroppingListener dropping;
    const QString silentSource = QStringLiteral("127.0.0.1,%1").arg(silent.serverPort());
    const QString droppingSource = QStringLiteral("127.0.0.1,%1").arg(dropping.port());
    const QString closedSource = QStringLiteral("127.0.0.1,%1").arg(ClosedLoopbackPort());
    const QString instanceOfStandIn =
        QStringLiteral(
            "ServerName;LOCAL;InstanceName;DORMIVO;IsClustered;No;Version;"
            "10.50.6000.34;tcp;%1;;")
            .arg(server.port());

    enum Browser { NoBrowser, SilentBrowser, AnsweringBrowser };
    const struct {
        const char* name;
        SqlServerLogin login;
        QString catalog;
        Browser browser;
        ConnectionVerdict verdict;
        QString sentence;
        bool waitsOutTheBound;
    } cases[] = {
        {"nothing listening",
         {closedSource, "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::NothingListening,
         QStringLiteral("服务器“127.0.0.1”的端口 %1 上没有数据库服务在监听（连接被拒绝）")
             .arg(ParseDataSource(closedSource).port),
         false},
        {"accepts and stays silent",
         {silentSource, "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::NoAnswer,
         QStringLiteral("服务器“%1”在 3 秒内没有应答").arg(silentSource),
         true},
        {"drops packets",
         {droppingSource, "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::NoAnswer,
         QStringLiteral("服务器“%1”在 3 秒内没有应答").arg(droppingSource),
         true},
        {"browser not running",
         {"127.0.0.1\\NOINST", "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::BrowserSilent,
         QStringLiteral("找不到命名实例“NOINST”：服务器“127.0.0.1”上的 SQL Server Browser "
                        "服务在 1 秒内没有应答（UDP 1434 端口）"),
         false},
        {"browser silent",
         {"127.0.0.1\\NOINST", "sa", "x"},
         "master",
         SilentBrowser,
         ConnectionVerdict::BrowserSilent,
         QStringLiteral("找不到命名实例“NOINST”：服务器“127.0.0.1”上的 SQL Server Browser "
                        "服务在 3 秒内没有应答（UDP 1434 端口）"),
         true},
        {"browser without the instance",
         {"127.0.0.1\\NOINST", "sa", "x"},
         "master",
         AnsweringBrowser,
         ConnectionVerdict::InstanceNotListed,
         QStringLiteral("服务器“127.0.0.1”上没有名为“NOINST”的实例（SQL Server Browser "
                        "列出的实例：DORMIVO）"),
         false},
        {"instance found through the browser",
         {"127.0.0.1\\dormivo", server.user(), server.password()},
         "master",
         AnsweringBrowser,
         ConnectionVerdict::Connected,
         "",
         false},
        {"wrong password",
         {server.dataSource(), server.user(), "not it"},
         "master",
         NoBrowser,
         ConnectionVerdict::LoginRefused,
         QStringLiteral("服务器拒绝了登录（Login failed for user 'sa'.）"),
         false},
        {"missing database",
         {server.dataSource(), server.user(), server.password()},
         "QV_Lodvik2",
         NoBrowser,
         ConnectionVerdict::DatabaseMissing,
         QStringLiteral("数据库“QV_Lodvik2”不存在，或该用户无权访问（Cannot open database "
                        "\"QV_Lodvik2\" requested by the login. The login failed.）"),
         false},
        {"port not a number",
         {"127.0.0.1,14x33", "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::PortNotNumber,
         QStringLiteral("服务器名称“127.0.0.1,14x33”中逗号后的端口“14x33”不是 1 到 65535 "
                        "之间的数字"),
         false},
        {"a password holding };",
         {server.dataSource(), server.user(), "a};b"},
         "master",
         NoBrowser,
         ConnectionVerdict::UnpassableValue,
         QStringLiteral(
             "密码中含有“};”：ODBC 驱动无法接受这两个字符连在一起，请在连接设置中更换密码"),
         false},
        {"no server name",
         {"", "sa", "x"},
         "master",
         NoBrowser,
         ConnectionVerdict::ServerNotFound,
         QStringLiteral("没有填写服务器名称"),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<BrowserStandIn> browser;
        if (c.browser != NoBrowser) {
            browser.emplace(c.browser == SilentBrowser ? QByteArray()
                                                       : BrowserStandIn::Answer(instanceOfStandIn));
            ASSERT_TRUE(browser->bound());
        }
        ThreadSqlConnection connection;
        QElapsedTimer clock;
        clock.start();
        const ConnectionCheckResult check =
            OpenSqlServer(connection.database(), c.login, c.catalog, kBoundSeconds);
        const qint64 tookMs = clock.elapsed();
        EXPECT_EQ(int(check.verdict), int(c.verdict)) << ConnectionCauseText(check).toStdString();
        const QString sentence = ConnectionCauseText(check);
        // A browser that is not there answers at once, and says so; the
        // sentence then names the second it took.
        if (c.verdict == ConnectionVerdict::BrowserSilent && !c.waitsOutTheBound)
            EXPECT_EQ(SecondsNamed(sentence), 1);
        else
            EXPECT_EQ(sentence, c.sentence);
        // Within the bound, and a named time is the time that passed.
        EXPECT_LE(tookMs, kBoundSeconds * 1000 + 1000);
        if (c.waitsOutTheBound) {
            EXPECT_GE(tookMs, kBoundSeconds * 1000 - 1000);
            EXPECT_NEAR(SecondsNamed(sentence), double(tookMs) / 1000, 1.0);
        } else {
            EXPECT_LT(tookMs, 2000);
        }
        if (c.verdict == ConnectionVerdict::Connected) {
            EXPECT_TRUE(connection.database().isOpen());
        } else {
            EXPECT_TRUE(ChineseBeforeAnyParenthesis(sentence)) << sentence.toStdString();
        }
    }
    // The values that could not be passed never reached the server; the
    // instance's login went to the port the browser named.
    EXPECT_EQ(server.logins(), (QStringList{"sa@master", "sa@master", "sa@QV_Lodvik2"}));
}

// A worker that cannot open its connection stops with the sentence, and a
// silent server is told apart as the connection's failure.
TEST(OpenSqlServerTest, AWorkerGetsTheSentenceAsItsFailure) {
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    ThreadSqlConnection connection;
    const SqlServerLogin login{QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()), "sa", "x"};
    try {
        OpenSqlServerConnection(connection.database(), login, "master", 1);
        ADD_FAILURE() << "opened";
    } catch (const ConnectionFailed& error) {
        EXPECT_EQ(error.message(),
                  QStringLiteral("服务器“%1”在 1 秒内没有应答。").arg(login.DBServer));
    }
    EXPECT_THROW(OpenSqlServerConnection(connection.database(), {"db,x", "sa", "x"}, "master", 1),
                 DatabaseRoutineError);
}

// Every kind's sentence, with English words of the server's or driver's in
// it, says the cause in Chinese first; so do the fixed texts of the
// statements.
TEST(FailureTextTest, EveryTextHoldsChineseBeforeAnyParenthesis) {
    QStringList texts;
    for (int kind = int(ConnectionVerdict::Connected) + 1; kind <= int(ConnectionVerdict::Failed);
         ++kind) {
        ConnectionCheckResult check;
        check.verdict = ConnectionVerdict(kind);
        check.server = QStringLiteral("db1\\SQLEXPRESS");
        check.database = QStringLiteral("QV_Lodvik");
        check.reason = QStringLiteral("Unable to connect: Adaptive Server is unavailable");
        check.boundSeconds = 15;
        check.valueName = QStringLiteral("密码");
        texts << ConnectionCauseText(check) << ConnectionCheckText(check)
              << StartupConnectionText(check);
    }
    texts << ServerSilentText(60) << ConnectionNotOpenText() << MissingColumnText("Position")
          << StatementCancelled().message() << ConnectionLostText();
    for (const QString& text : texts)
        EXPECT_TRUE(ChineseBeforeAnyParenthesis(text)) << text.toStdString();
}

// Setvanta's test: the login goes to master, then the database is asked
// about, and the box says what came of it.
TEST(ConnectionCheckTest, SaysTheVersionOrWhatIsWrong) {
    TdsStandIn::Options options;
    options.productVersion = QStringLiteral("10.50.6000.34");
    options.collation = QStringLiteral("Chinese_PRC_CI_AS");
    TdsStandIn server(options);
    ASSERT_TRUE(server.isRunning());
    TdsStandIn silentAfterLogin;
    ASSERT_TRUE(silentAfterLogin.isRunning());
    silentAfterLogin.silenceStatements(QStringLiteral("SERVERPROPERTY"));
    const SqlServerLogin login{server.dataSource(), server.user(), server.password()};

    const struct {
        const char* name;
        SqlServerLogin login;
        QString database;
        ConnectionVerdict verdict;
        QString text;
    } cases[] = {
        {"database missing", login, "QV_Lodvik2", ConnectionVerdict::DatabaseMissing,
         QStringLiteral(
             "登录成功，但数据库“QV_Lodvik2”不存在，或该用户无权访问。\n请检查数据库名称。")},
        {"silent after the login",
         {silentAfterLogin.dataSource(), silentAfterLogin.user(), silentAfterLogin.password()},
         "QV_Lodvik",
         ConnectionVerdict::QueryNotAnswered,
         QStringLiteral("服务器“%1”接受了登录，但在 3 秒内没有应答查询。\n"
                        "服务器可能过于繁忙，请与系统管理员联系。")
             .arg(silentAfterLogin.dataSource())},
        {"wrong password",
         {server.dataSource(), server.user(), "not it"},
         "QV_Lodvik",
         ConnectionVerdict::LoginRefused,
         QStringLiteral("服务器拒绝了登录（Login failed for user 'sa'.）。\n请检查用户名和密码。")},
        {"success", login, "qv_lodvik", ConnectionVerdict::Connected,
         QStringLiteral("连接成功！\n服务器版本：SQL Server 2008 "
                        "R2（10.50.6000.34）\n排序规则：Chinese_PRC_CI_AS\n"
                        "服务器不支持加密：登录没有加密，密码以明文传送。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionCheckResult check = CheckSqlServerLogin(c.login, c.database, kBoundSeconds);
        EXPECT_EQ(int(check.verdict), int(c.verdict));
        EXPECT_EQ(ConnectionCheckText(check), c.text);
    }
    // The login went to master with the typed user; the database was asked
    // about, never logged in to.
    EXPECT_EQ(server.logins(), (QStringList{"sa@master", "sa@master", "sa@master"}));
    EXPECT_EQ(server.statementsContaining("HAS_DBACCESS"),
              (QStringList{"SELECT HAS_DBACCESS(N'QV_Lodvik2') AS DatabaseAccess",
                           "SELECT HAS_DBACCESS(N'qv_lodvik') AS DatabaseAccess"}));
}

// A machine where FreeTDS's ODBC driver is not registered is told what to
// install, not that the server is unavailable. The driver manager reads its
// list of drivers once per process, so the case runs in a fresh one.
TEST(OpenSqlServerTest, AMissingDriverIsNamedWithItsPackage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TempFolder noDrivers;
            noDrivers.write("odbcinst.ini", "");
            qputenv("ODBCSYSINI", QFile::encodeName(noDrivers.path()));
            ThreadSqlConnection connection;
            const ConnectionCheckResult check =
                OpenSqlServer(connection.database(), {"127.0.0.1,1", "sa", "x"}, "master", 3);
            const QString text = ConnectionCauseText(check);
            std::fputs(text.toUtf8().constData(), stderr);
            const bool named = check.verdict == ConnectionVerdict::DriverMissing &&
                               text.startsWith(QString::fromUtf16(
                                   u"没有安装连接 SQL Server 所需的 ODBC 驱动"
                                   u"（Debian 软件包 libqt6sql6-odbc 和 tdsodbc）"));
            std::_Exit(named ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
