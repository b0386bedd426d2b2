#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <iterator>

#include "SafrendoWindow.h"
#include "SettingsKeys.h"
#include "SetvantaSteps.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

// The keys that one tool writes for another to read, as the tests below hand
// them over from Setvanta to Safrendo.
const SettingsKey* const kHandedOver[] = {&kLinkSql, &kQvSn, &kQvUn, &kQvPw};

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
