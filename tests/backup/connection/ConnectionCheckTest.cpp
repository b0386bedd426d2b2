#include <gtest/gtest.h>

#include <QTcpServer>

#include "ConnectionCheck.h"
#include "QtPrinters.h"
#include "TdsStandIn.h"

namespace {

// A short bound keeps the silent cases quick; what they show is the cause
// named, not how long it took.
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

}  // namespace

TEST(ProductYearTest, NamesTheReleasesByTheirYear) {
    const struct {
        const char* version;
        const char* name;
    } cases[] = {
        {"8.00.2039", "SQL Server 2000"},   {"9.00.5000.00", "SQL Server 2005"},
        {"10.0.6000.29", "SQL Server 2008"}, {"10.50.6000.34", "SQL Server 2008 R2"},
        {"11.0.7001.0", "SQL Server 2012"}, {"12.0.6024.0", "SQL Server 2014"},
        {"13.0.5026.0", "SQL Server 2016"}, {"14.0.3456.2", "SQL Server 2017"},
        {"15.0.4312.2", "SQL Server 2019"}, {"16.0.1000.6", "SQL Server 2022"},
        {"17.0.100.1", ""},                 {"", ""},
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
    } cases[] = {
        {"db.example", "db.example", 1433, ""},
        {" 127.0.0.1,14330 ", "127.0.0.1", 14330, ""},
        {"srv\\SQLEXPRESS", "srv", 0, "SQLEXPRESS"},
        {"srv\\SQLEXPRESS,1500", "srv", 1500, "SQLEXPRESS"},
        {"srv,port", "srv", 0, ""},
        {"srv,70000", "srv", 0, ""},
        {"", "", 1433, ""},
    };
    for (const auto& c : cases) {
        const DataSourceAddress address = ParseDataSource(QString::fromLatin1(c.typed));
        EXPECT_EQ(address.host, c.host) << c.typed;
        EXPECT_EQ(address.port, c.port) << c.typed;
        EXPECT_EQ(address.instance, c.instance) << c.typed;
    }
}

// Each way a login can fail gives its own message, and a working server its
// version by year and its collation. The peers are real: the resolver with a
// name that never resolves, a loopback port with nothing on it, a listener
// that never says a word, and the TDS stand-in through FreeTDS.
TEST(ConnectionCheckTest, EachCauseHasItsOwnMessage) {
    TdsStandIn::Options options;
    options.productVersion = QStringLiteral("10.50.6000.34");
    options.collation = QStringLiteral("Chinese_PRC_CI_AS");
    TdsStandIn server(options);
    ASSERT_TRUE(server.isRunning());
    TdsStandIn silentAfterLogin;
    ASSERT_TRUE(silentAfterLogin.isRunning());
    silentAfterLogin.silenceStatements(QStringLiteral("SERVERPROPERTY"));
    QTcpServer silent;  // takes connections (the system does) and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString silentSource = QStringLiteral("127.0.0.1,%1").arg(silent.serverPort());
    const QString closedSource = QStringLiteral("127.0.0.1,%1").arg(ClosedLoopbackPort());

    const struct {
        const char* name;
        SqlLoginValues login;
        ConnectionVerdict verdict;
        QString text;
    } cases[] = {
        {"name that does not resolve",
         {"dormivo-db.invalid", "sa", "x", "QV_Lodvik"},
         ConnectionVerdict::ServerNotFound,
         QStringLiteral("找不到服务器“dormivo-db.invalid”：这个名称无法解析。\n请检查服务器名称是否正确。")},
        {"no server name", {"", "sa", "x", "QV_Lodvik"}, ConnectionVerdict::ServerNotFound,
         QStringLiteral("没有填写服务器名称。\n请检查服务器名称是否正确。")},
        {"nothing listening",
         {closedSource, "sa", "x", "QV_Lodvik"},
         ConnectionVerdict::NothingListening,
         QStringLiteral("服务器“127.0.0.1”的端口 %1 上没有数据库服务在监听（连接被拒绝）。\n"
                        "请检查服务器名称和端口，以及数据库服务是否已启动。")
             .arg(ParseDataSource(closedSource).port)},
        {"silent listener",
         {silentSource, "sa", "x", "QV_Lodvik"},
         ConnectionVerdict::NoAnswer,
         QStringLiteral("服务器“%1”在 3 秒内没有应答。\n请检查网络是否连通、防火墙是否放行该端口。")
             .arg(silentSource)},
        {"wrong password",
         {server.dataSource(), server.user(), "not it", "QV_Lodvik"},
         ConnectionVerdict::LoginRefused,
         QStringLiteral("服务器拒绝了登录：Login failed for user 'sa'.\n请检查用户名和密码。")},
        {"database missing",
         {server.dataSource(), server.user(), server.password(), "QV_Lodvik2"},
         ConnectionVerdict::DatabaseMissing,
         QStringLiteral("登录成功，但数据库“QV_Lodvik2”不存在，或该用户无权访问。\n请检查数据库名称。")},
        {"silent after the login",
         {silentAfterLogin.dataSource(), silentAfterLogin.user(), silentAfterLogin.password(),
          "QV_Lodvik"},
         ConnectionVerdict::QueryNotAnswered,
         QStringLiteral("服务器“%1”接受了登录，但在 3 秒内没有应答查询。\n"
                        "服务器可能过于繁忙，请与系统管理员联系。")
             .arg(silentAfterLogin.dataSource())},
        {"success",
         {server.dataSource(), server.user(), server.password(), "qv_lodvik"},
         ConnectionVerdict::Connected,
         QStringLiteral("连接成功！\n服务器版本：SQL Server 2008 R2（10.50.6000.34）\n排序规则：Chinese_PRC_CI_AS")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ConnectionCheck check = CheckSqlServerLogin(c.login, kBoundSeconds);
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
