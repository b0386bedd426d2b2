#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>

#include "Main.h"
#include "SetvantaSteps.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

// A password typed in Setvanta is what Safrendo's start-up logs in with: the
// server accepts only the right one, and then the window shows the data file.
TEST(PasswordHandOverTest, SafrendoLogsInWithThePasswordSavedInSetvanta) {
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

        TMainFrm backup(folder.folder());
        EXPECT_EQ(backup.login().DBPassword, password);
        EXPECT_EQ(control<QLabel>(backup, "RzStatusPane1")->text(),
                  QString::fromUtf8("准备就绪。"));
        EXPECT_FALSE(control<QLineEdit>(backup, "RzEdit7")->text().isEmpty());
        EXPECT_EQ(server.logins(), QStringList{server.user() + "@master"});
    }
}
