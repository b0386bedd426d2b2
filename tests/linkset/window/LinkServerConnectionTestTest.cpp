#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QThread>
#include <functional>

#include "ConnectionTestRun.h"
#include "LinkServerFixture.h"
#include "ServerTlsProbe.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TestCertificates.h"

namespace {

// Lets the window's thread run until the condition holds; false when it did
// not within a minute, which only a hung test reaches.
bool runEventsUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

}  // namespace

// "测试连接" against the TDS stand-in through FreeTDS, from the real window.
class LinkServerConnectionTest : public LinkServerTest {
  protected:
    std::unique_ptr<SetvantaWindow> openWindow(int boundSeconds = 5) {
        return std::make_unique<SetvantaWindow>(folder.folder(), dialogs, nullptr, boundSeconds);
    }
    static void type(const QWidget& window, const char* edit, const QString& text) {
        control<QLineEdit>(window, edit)->setText(text);
    }
    static void typeLogin(const QWidget& window, const QString& server, const QString& user,
                          const QString& password, const QString& database) {
        control<QRadioButton>(window, "RzRadioButton2")->click();
        type(window, "Edit1", server);
        type(window, "Edit2", database);
        type(window, "Edit3", user);
        type(window, "Edit4", password);
    }
    static void pressTest(const QWidget& window) {
        control<QPushButton>(window, "ConnectionTestButton")->click();
    }
    static ShownMessage testMessage(QMessageBox::Icon icon, const QString& text) {
        return {icon, QString::fromUtf8("测试连接"), text};
    }
};

// The values as typed are tried, not the saved ones, and nothing is saved.
TEST_F(LinkServerConnectionTest, TriesTheTypedValuesAndSavesNothing) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    const QByteArray saved =
        "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=saved.invalid\r\n"
        "QV_DBN=Old\r\nQV_UN=olduser\r\nQV_PW=" +
        EncryptPasswordForStorage("old").toLatin1() + "\r\n";
    writeIni(saved);
    auto window = openWindow();
    typeLogin(*window, server.dataSource(), server.user(), server.password(), "QV_Lodvik");
    pressTest(*window);
    ASSERT_TRUE(runEventsUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown, std::vector<ShownMessage>{testMessage(
                         QMessageBox::Information,
                         QString::fromUtf8("连接成功！\n服务器版本：SQL Server 2000（8.00.2039）\n"
                                           "排序规则：Latin1_General_CI_AS\n"
                                           "服务器不支持加密：登录没有加密，密码以明文传送。"))});
    EXPECT_EQ(server.logins(), QStringList{"sa@master"});
    EXPECT_EQ(iniBytes(), saved);
}

// While a test runs the window takes other work (here a save), and a second
// press starts no second test.
TEST_F(LinkServerConnectionTest, TheWindowStaysUsableAndASecondPressDoesNothing) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    // Keeps the test running while the window is used.
    server.delayStatements(QStringLiteral("HAS_DBACCESS"), 1500);
    auto window = openWindow();
    typeLogin(*window, server.dataSource(), server.user(), server.password(), "NoSuchDb");
    pressTest(*window);
    pressTest(*window);
    control<QPushButton>(*window, "RzBitBtn1")->click();
    EXPECT_EQ(shown, std::vector<ShownMessage>{savedMessage()});
    ASSERT_TRUE(runEventsUntil([&] { return shown.size() == 2; }));
    EXPECT_EQ(shown[1], testMessage(QMessageBox::Warning,
                                    QString::fromUtf8("登录成功，但数据库“NoSuchDb”不存在，或该用户"
                                                      "无权访问。\n请检查数据库名称。")));
    EXPECT_EQ(server.logins(), QStringList{"sa@master"});
    // Once it has ended, the button starts a new one.
    pressTest(*window);
    ASSERT_TRUE(runEventsUntil([&] { return shown.size() == 3; }));
    EXPECT_EQ(server.logins(), (QStringList{"sa@master", "sa@master"}));
}

// A window closed while its test waits on a silent server goes without
// showing anything; the test, bound like the login, ends out of sight.
TEST_F(LinkServerConnectionTest, ClosingDuringATestShowsNothing) {
    QTcpServer silent;  // takes connections (the system does) and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    auto window = openWindow(2);
    window->show();
    typeLogin(*window, QStringLiteral("127.0.0.1,%1").arg(silent.serverPort()), "sa", "x",
              "QV_Lodvik");
    pressTest(*window);
    control<QPushButton>(*window, "RzBitBtn2")->click();
    EXPECT_FALSE(window->isVisible());
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.empty());
    // The test left behind ends on its own within its bound; this program
    // waits for it, as no test may leave a thread inside the driver at exit.
    for (int wait = 0; wait < 200 && ConnectionTestRun::anyLeftRunning(); ++wait)
        QThread::msleep(50);
    EXPECT_FALSE(ConnectionTestRun::anyLeftRunning());
}

// Trust on first use from the window: a self-signed certificate is offered
// for trust after the test, kept beside MySet.ini when the user agrees, and
// from then on another server at that address is refused before any
// password; the certificate a server makes at each start is never offered.
TEST_F(LinkServerConnectionTest, TrustsACertificateOnlyWhenAskedAndThenRefusesAnImpostor) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    TdsStandIn::Options options;
    options.encryption = "off";
    options.certificate = certificates.certificate(TestCertificates::Kind::Fallback);
    options.key = certificates.key(TestCertificates::Kind::Fallback);
    auto window = openWindow();
    quint16 port = 0;
    const auto test = [&](const TdsStandIn& server) {
        shown.clear();
        dialogs->questions.clear();
        typeLogin(*window, server.dataSource(), server.user(), server.password(), "QV_Lodvik");
        pressTest(*window);
        EXPECT_TRUE(runEventsUntil([&] { return !shown.empty(); }));
    };
    {
        TdsStandIn fallback(options);
        ASSERT_TRUE(fallback.isRunning());
        test(fallback);
        EXPECT_TRUE(dialogs->questions.empty());
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("不能长期信任")));
    }
    options.certificate = certificates.certificate(TestCertificates::Kind::SelfSigned);
    options.key = certificates.key(TestCertificates::Kind::SelfSigned);
    QString trustedFingerprint;
    for (const bool agree : {false, true}) {
        TdsStandIn server(options);
        ASSERT_TRUE(server.isRunning());
        port = server.port();
        dialogs->confirmAnswers = {agree};
        test(server);
        ASSERT_EQ(dialogs->questions.size(), 1u);
        EXPECT_TRUE(dialogs->questions[0].text.startsWith(QString::fromUtf8("信任此证书？")));
        EXPECT_FALSE(dialogs->questions[0].defaultYes);
        EXPECT_EQ(folder.exists("SqlServerCert.pem"), agree);
        if (agree) {
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_TRUE(shown[1].text.startsWith(QString::fromUtf8("已信任此证书")));
            trustedFingerprint = PemFingerprint(folder.read("SqlServerCert.pem"));
            EXPECT_TRUE(shown[0].text.contains(trustedFingerprint));
        }
    }
    options.certificate = certificates.certificate(TestCertificates::Kind::Impostor);
    options.key = certificates.key(TestCertificates::Kind::Impostor);
    options.port = port;
    TdsStandIn impostor(options);
    ASSERT_TRUE(impostor.isRunning());
    test(impostor);
    ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
    EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(shown[0].text.contains(trustedFingerprint)) << shown[0].text.toStdString();
    EXPECT_TRUE(shown[0].text.contains(QString::fromUtf8("可能有其他机器冒充该服务器")));
    EXPECT_TRUE(dialogs->questions.empty());
    EXPECT_TRUE(impostor.receivedLogins().isEmpty());
}
