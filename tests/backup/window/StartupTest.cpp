#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTcpServer>
#include <optional>

#include "NginxServer.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "StandInSettings.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

const char kReady[] = "准备就绪。";
// The designed text stays where it fits, the network's failures, with the
// cause after it; "{server}", "{port}" stand for the case's data source and
// its port.
const char kNetworkFailed[] = "数据库连接失败，请检查网络是否连通或与系统管理员联系！原因：";
const char kLoginRefused[] =
    "数据库登录被拒绝，请用连接设置工具检查用户名和密码（服务器的回答：Login failed for user "
    "'sa'.）。";
const char kUnreadablePassword[] = "保存的密码无法解密，请用连接设置工具重新保存。";
const QString kQuery = QStringLiteral("select * from sysdatabases where name=N'QV_Lodvik'");

enum class Server {
    StandIn,
    StandInWithoutDatabase,
    StandInAskingForTheKeyText,
    Unreachable,   // a loopback port where nothing listens
    Unresolvable,  // a name under .invalid, which never resolves
    Silent,        // a listener that takes the connection and never answers
};
enum class StoredPassword { Right, Wrong, Undecryptable, Missing };

struct Case {
    const char* name;
    const char* linkSql;  // null: no MySet.ini at all
    Server server;
    StoredPassword password;
    // What the window shows.
    bool accessPage;
    bool loaded;         // sqlBackupFolderEdit and accessBackupFolderEdit come from DBBak
    bool showsDataFile;  // dataFilePathEdit holds the server's path
    QString status;
    // What the stand-in saw.
    bool loggedIn;
    bool queried;
};

const Case kCases[] = {
    {"no MySet.ini", nullptr, Server::StandIn, StoredPassword::Right, true, false, false, kReady,
     false, false},
    {"LinkSql 0", "0", Server::StandIn, StoredPassword::Right, true, false, false, kReady, false,
     false},
    {"LinkSql 2", "2", Server::StandIn, StoredPassword::Right, false, false, false, kReady, false,
     false},
    {"LinkSql 0x1", "0x1", Server::StandIn, StoredPassword::Right, false, false, false, kReady,
     false, false},
    {"LinkSql 1, database there", "1", Server::StandIn, StoredPassword::Right, false, true, true,
     kReady, true, true},
    {"LinkSql 1, no such database", "1", Server::StandInWithoutDatabase, StoredPassword::Right,
     false, true, false, "数据库“QV_Lodvik”不存在，或该用户无权访问。", true, true},
    // A server that would take the key text as the password still sees no
    // login: the stored text is named as the fault instead.
    {"LinkSql 1, undecryptable password", "1", Server::StandInAskingForTheKeyText,
     StoredPassword::Undecryptable, false, true, false, kUnreadablePassword, false, false},
    {"LinkSql 1, no password stored", "1", Server::StandIn, StoredPassword::Missing, false, true,
     false, kLoginRefused, false, false},
    {"LinkSql 1, wrong password", "1", Server::StandIn, StoredPassword::Wrong, false, true, false,
     kLoginRefused, false, false},
    {"LinkSql 1, nothing listening", "1", Server::Unreachable, StoredPassword::Right, false, true,
     false,
     QString(kNetworkFailed) +
         "服务器“127.0.0.1”的端口 {port} 上没有数据库服务在监听（连接被拒绝）。",
     false, false},
    {"LinkSql 1, name that does not resolve", "1", Server::Unresolvable, StoredPassword::Right,
     false, true, false,
     QString(kNetworkFailed) + "找不到服务器“dormivo-db.invalid”：这个名称无法解析。", false,
     false},
    {"LinkSql 1, silent server", "1", Server::Silent, StoredPassword::Right, false, true, false,
     QString(kNetworkFailed) + "服务器“{server}”在 3 秒内没有应答。", false, false},
};

QByteArray StoredPasswordText(StoredPassword password, const QString& right) {
    switch (password) {
        case StoredPassword::Right:
            return "QV_PW=" + EncryptPasswordForStorage(right).toLatin1() + "\r\n";
        case StoredPassword::Wrong:
            return "QV_PW=" + EncryptPasswordForStorage(QStringLiteral("not it")).toLatin1() +
                   "\r\n";
        case StoredPassword::Undecryptable:
            return "QV_PW=0G1H2I3J\r\n";
        case StoredPassword::Missing:
            return {};
    }
    return {};
}

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

// What the tool itself sent: Qt's ODBC driver asks for the server's type
// information on every open, which is no statement of ours.
QStringList StatementsOfTheTool(const TdsStandIn& server) {
    QStringList sent = server.statements();
    sent.removeIf(
        [](const QString& text) { return text.startsWith(QStringLiteral("sp_datatype_info")); });
    return sent;
}

}  // namespace

class StartupTest : public ::testing::TestWithParam<Case> {};

TEST_P(StartupTest, FillsTheWindowFromMySetIni) {
    const Case& c = GetParam();
    TdsStandIn::Options options;
    options.databasePresent = c.server != Server::StandInWithoutDatabase;
    if (c.server == Server::StandInAskingForTheKeyText)
        options.password = QStringLiteral("pelwarndoxe");
    TdsStandIn server(options);
    ASSERT_TRUE(server.isRunning());
    QTcpServer silent;
    if (c.server == Server::Silent) ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    QString dataSource = server.dataSource();
    quint16 port = server.port();
    if (c.server == Server::Unreachable) {
        port = freeLoopbackPort();
        dataSource = QStringLiteral("127.0.0.1,%1").arg(port);
    } else if (c.server == Server::Silent) {
        port = silent.serverPort();
        dataSource = QStringLiteral("127.0.0.1,%1").arg(port);
    } else if (c.server == Server::Unresolvable) {
        dataSource = QStringLiteral("dormivo-db.invalid");
    }

    TempFolder program;
    if (c.linkSql) {
        program.write("MySet.ini",
                      QByteArray("[LINKFLAG]\r\nLinkSql=") + c.linkSql +
                          "\r\n[QV_DBSET]\r\nQV_SN=" + dataSource.toLatin1() +
                          "\r\nQV_UN=" + server.user().toLatin1() + "\r\n" +
                          StoredPasswordText(c.password, server.password()) +
                          "[DBBak]\r\nSQLBakPath=D:\\SqlBak\r\nACCBakPath=/srv/acc bak\r\n");
    }
    auto dialogs = std::make_unique<ScriptedSafrendoDialogs>();
    ScriptedSafrendoDialogs* asked = dialogs.get();
    SqlWaits waits;
    waits.startupLoginSeconds = 3;  // only the silent server waits it out
    SafrendoWindow frm(program.folder(), std::move(dialogs), nullptr, waits);

    EXPECT_EQ(frm.pages->currentWidget(), c.accessPage ? frm.accessPage : frm.sqlServerPage);
    EXPECT_EQ(frm.pages->count(), 2);
    const QString dataFile = QDir::cleanPath(program.path() + "/database/QV_Lodvik.dat");
    EXPECT_EQ(frm.accessDataFileEdit->text(), dataFile);
    EXPECT_EQ(frm.accessRestoreTargetEdit->text(), dataFile);
    EXPECT_EQ(frm.databaseNameEdit->text(), "QV_Lodvik");
    EXPECT_EQ(frm.sqlBackupFolderEdit->text(), c.loaded ? "D:\\SqlBak" : "");
    // The Access folder comes back in Access mode too.
    EXPECT_EQ(frm.accessBackupFolderEdit->text(),
              c.loaded || (c.accessPage && c.linkSql) ? "/srv/acc bak" : "");
    EXPECT_EQ(frm.dataFilePathEdit->text(),
              c.showsDataFile ? "C:\\MSSQL\\Data\\QV_Lodvik_Data.MDF" : "");
    QString status = c.status;
    status.replace("{server}", dataSource).replace("{port}", QString::number(port));
    EXPECT_EQ(frm.statusPane->text(), status);
    EXPECT_TRUE(asked->errors.isEmpty()) << asked->errors.join('\n').toStdString();

    EXPECT_EQ(frm.login().DBServer, c.loaded ? dataSource : "");
    EXPECT_EQ(frm.catalog(), c.loaded ? "master" : "");
    // The cipher's key is never tried as the password, though this server
    // would take it.
    if (c.server == Server::StandInAskingForTheKeyText) {
        EXPECT_EQ(frm.login().DBPassword, "");
    }
    if (c.server == Server::StandIn || c.server == Server::StandInWithoutDatabase ||
        c.server == Server::StandInAskingForTheKeyText) {
        EXPECT_EQ(StatementsOfTheTool(server), c.queried ? QStringList{kQuery} : QStringList());
        if (c.loggedIn) {
            EXPECT_EQ(server.logins(), QStringList{"sa@master"});
        }
        if (!c.loaded || c.password == StoredPassword::Undecryptable) {
            EXPECT_EQ(server.logins(), QStringList());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartupTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             for (QChar& ch : name)
                                 if (!ch.isLetterOrNumber()) ch = u'_';
                             return name.toStdString();
                         });

// A server that takes the login but refuses the query: its message goes to the
// error box and the rest of start-up still runs.
TEST(StartupQueryTest, RefusedQueryIsShownAndStartUpFinishes) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.failStatements(QStringLiteral("sysdatabases"), 229,
                          QStringLiteral("SELECT permission denied on object 'sysdatabases'."), 14);
    TempFolder program;
    program.write("MySet.ini", StandInSettings(server));
    auto dialogs = std::make_unique<ScriptedSafrendoDialogs>();
    ScriptedSafrendoDialogs* asked = dialogs.get();
    SafrendoWindow frm(program.folder(), std::move(dialogs));

    ASSERT_EQ(asked->errors.size(), 1);
    EXPECT_TRUE(asked->errors[0].contains("SELECT permission denied"))
        << asked->errors[0].toStdString();
    EXPECT_EQ(frm.statusPane->text(), QString::fromUtf8(kReady));
    EXPECT_EQ(frm.dataFilePathEdit->text(), "");
    EXPECT_EQ(frm.databaseNameEdit->text(), "QV_Lodvik");
    EXPECT_EQ(frm.accessDataFileEdit->text(),
              QDir::cleanPath(program.path() + "/database/QV_Lodvik.dat"));
    EXPECT_EQ(frm.pages->currentWidget(), frm.sqlServerPage);
}

// A server that takes the login and then never answers the start-up query:
// the window still opens, within the bound, and says that the server, not
// the network, is what did not answer.
TEST(StartupQueryTest, ASilentServerCannotKeepTheWindowFromOpening) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    server.silenceStatements(QStringLiteral("sysdatabases"));
    TempFolder program;
    program.write("MySet.ini", StandInSettings(server, "[DBBak]\r\nSQLBakPath=D:\\SqlBak\r\n"));
    auto dialogs = std::make_unique<ScriptedSafrendoDialogs>();
    ScriptedSafrendoDialogs* asked = dialogs.get();
    SqlWaits waits;
    waits.startupQuerySeconds = 4;
    QElapsedTimer clock;
    clock.start();
    SafrendoWindow frm(program.folder(), std::move(dialogs), nullptr, waits);
    // The driver waits its time-out, then as long again for the server to
    // take the cancel: the whole wait, login included, stays near the bound
    // (twice the bound would be 8 s before the login is counted).
    EXPECT_LT(clock.elapsed(), 7000);
    EXPECT_EQ(frm.statusPane->text(),
              QStringLiteral("服务器“%1”接受了登录，但在 4 秒内没有应答查询，请与系统管理员联系！")
                  .arg(server.dataSource()));
    EXPECT_TRUE(asked->errors.isEmpty());
    EXPECT_EQ(server.statementsContaining("sysdatabases"), QStringList{kQuery});
    // The rest of start-up ran.
    EXPECT_EQ(frm.sqlBackupFolderEdit->text(), "D:\\SqlBak");
    EXPECT_EQ(frm.databaseNameEdit->text(), "QV_Lodvik");
    EXPECT_EQ(frm.accessDataFileEdit->text(),
              QDir::cleanPath(program.path() + "/database/QV_Lodvik.dat"));
    EXPECT_EQ(frm.pages->currentWidget(), frm.sqlServerPage);
}

TEST(StartupQueryTest, TheStartUpQueryIsBoundLikeTheLogin) {
    EXPECT_EQ(SqlWaits{}.startupQuerySeconds, 15);
}
