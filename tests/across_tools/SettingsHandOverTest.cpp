#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <iterator>

#include "NginxServer.h"
#include "NovarollWindow.h"
#include "SafrendoWindow.h"
#include "SettingsFile.h"
#include "SettingsKeys.h"
#include "SetvantaSteps.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "TestCertificates.h"
#include "UpdateServerSetting.h"

namespace {

// The keys that one tool writes for another to read, as the tests below hand
// them over from Setvanta to Safrendo and to Novaroll.
const SettingsKey* const kHandedOver[] = {&kLinkSql, &kQvSn,      &kQvUn,
                                          &kQvPw,    &kQvEncrypt, &kUpdateHost};

}  // namespace

// A key that the settings header says one tool writes and another reads is a
// contract between two programs: each such key is handed over here.
TEST(SettingsHandOverTest, EveryKeyWrittenForAnotherToolIsHandedOverHere) {
    for (const SettingsKey* key : kAllSettingsKeys) {
        const bool readByAnother = (key->readBy & ~key->writtenBy) != 0;
        const bool handedOver =
            std::find(std::begin(kHandedOver), std::end(kHandedOver), key) != std::end(kHandedOver);
        EXPECT_EQ(readByAnother, handedOver)
            << (key->section.toString() + '/' + key->key.toString()).toStdString();
    }
}

// The server, login and password typed in Setvanta, with LinkSql = 1, are what
// Safrendo's start-up logs in with: the server accepts only the right password,
// and then the window shows the data file.
TEST(SettingsHandOverTest, SafrendoLogsInWithTheServerSavedInSetvanta) {
    const QString passwords[] = {QStringLiteral("Secret-1"), QString::fromUtf8("宿舍管理密码"),
                                 QString::fromUtf8("混合Ab1 ;=\"'{x"), QStringLiteral("exactly8")};
    for (const QString& password : passwords) {
        SCOPED_TRACE(password.toStdString());
        TdsStandIn::Options options;
        options.password = password;
        TdsStandIn server(options);
        ASSERT_TRUE(server.isRunning());
        TempFolder folder;

        saveLoginInSetvanta(folder.folder(), server, password);

        SafrendoWindow backup(folder.folder());
        EXPECT_EQ(backup.login().DBServer, server.dataSource());
        EXPECT_EQ(backup.login().DBUser, server.user());
        EXPECT_EQ(backup.login().DBPassword, password);
        EXPECT_EQ(backup.pages->currentWidget(), backup.sqlServerPage);
        EXPECT_EQ(control<QLabel>(backup, "RzStatusPane1")->text(),
                  QString::fromUtf8("准备就绪。"));
        EXPECT_FALSE(control<QLineEdit>(backup, "RzEdit7")->text().isEmpty());
        EXPECT_EQ(server.logins(), QStringList{server.user() + "@master"});
    }
}

// The login's encryption chosen in Setvanta is what Safrendo's start-up logs
// in with: required, it goes inside TLS to a server whose certificate an
// authority trusted beside MySet.ini vouches for, and is refused, with the
// reason, by a server that cannot encrypt; off, it goes in clear.
TEST(SettingsHandOverTest, SafrendoEncryptsTheLoginAsChosenInSetvanta) {
    const TestCertificates certificates;
    ASSERT_TRUE(certificates.made());
    const struct {
        const char* name;
        const char* server;
        const char* choice;
        const char* status;  // the start of Safrendo's status line
        int login;           // -1 none, 0 in clear, 1 inside TLS
    } cases[] = {
        {"required and trusted", "required", "必须加密", "准备就绪。", 1},
        {"required against no TLS", "notSupported", "必须加密", "数据库连接失败", -1},
        {"off", "off", "不加密", "准备就绪。", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TdsStandIn::Options options;
        options.encryption = c.server;
        options.certificate = certificates.certificate(TestCertificates::Kind::Good);
        options.key = certificates.key(TestCertificates::Kind::Good);
        TdsStandIn server(options);
        ASSERT_TRUE(server.isRunning());
        TempFolder folder;
        QFile::copy(certificates.caBundle(), folder.file("SqlServerCert.pem"));
        saveLoginInSetvanta(folder.folder(), server, server.password(),
                            QString::fromUtf8(c.choice));

        SafrendoWindow backup(folder.folder());
        const QString status = control<QLabel>(backup, "RzStatusPane1")->text();
        EXPECT_TRUE(status.startsWith(QString::fromUtf8(c.status))) << status.toStdString();
        const QList<TdsStandIn::ReceivedLogin> logins = server.receivedLogins();
        if (c.login < 0) {
            EXPECT_TRUE(logins.isEmpty());
            EXPECT_TRUE(status.contains(QString::fromUtf8("不支持加密登录")))
                << status.toStdString();
        } else {
            ASSERT_EQ(logins.size(), 1);
            EXPECT_EQ(logins[0].insideTls, c.login == 1);
        }
    }
}

// Choosing Access in Setvanta (LinkSql = 0) after a server was saved leaves the
// server's keys in the file, but Safrendo then opens on the Access page and
// never logs in to that server.
TEST(SettingsHandOverTest, AnAccessChoiceInSetvantaKeepsSafrendoOffTheServer) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    TempFolder folder;
    saveLoginInSetvanta(folder.folder(), server, server.password());

    {
        SetvantaWindow settings(folder.folder(), std::make_shared<ScriptedDialogs>());
        QTest::mouseClick(control<QRadioButton>(settings, "RzRadioButton1"), Qt::LeftButton);
        QTest::mouseClick(control<QPushButton>(settings, "RzBitBtn1"), Qt::LeftButton);
    }

    SafrendoWindow backup(folder.folder());
    EXPECT_EQ(backup.pages->currentWidget(), backup.accessPage);
    EXPECT_TRUE(backup.login().DBServer.isEmpty());
    EXPECT_TRUE(server.logins().isEmpty());
}

// The update server typed in Setvanta is the one Novaroll asks at its next
// start, as its program reads it (UpdateHostToAsk): the file on the server
// named only there is installed, though the built-in server is nobody.
TEST(SettingsHandOverTest, NovarollAsksTheUpdateServerSavedInSetvanta) {
    TempFolder served;
    served.write("update/QV_Lodvik/QV_Lodvik.htm", "[handed.dll]\r\n");
    served.write("update/QV_Lodvik/Date.txt", "2024-06-19");
    served.write("update/QV_Lodvik/handed.dll", "from the office's server");
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    TempFolder folder;
    {
        auto dialogs = std::make_shared<ScriptedDialogs>();
        SetvantaWindow settings(folder.folder(), dialogs);
        control<QLineEdit>(settings, "UpdateHostEdit")->setText(nginx.hostAndPort());
        QTest::mouseClick(control<QPushButton>(settings, "RzBitBtn1"), Qt::LeftButton);
        ASSERT_EQ(dialogs->messages.size(), 1u);
        EXPECT_EQ(dialogs->messages[0].text, QString::fromUtf8("数据库设置成功！"));
    }

    const QString nobody = QStringLiteral("127.0.0.1:%1").arg(freeLoopbackPort());
    const QString asked =
        UpdateHostToAsk(SettingsFile(SettingsFile::pathInFolder(folder.folder())), nobody);
    NovarollWindow updater(folder.folder(), asked);
    bool done = false;
    QObject::connect(&updater, &NovarollWindow::updateDone, [&done] { done = true; });
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));

    EXPECT_EQ(folder.read("handed.dll"), QByteArray("from the office's server"));
    EXPECT_FALSE(nginx.requestLog().isEmpty());
}
