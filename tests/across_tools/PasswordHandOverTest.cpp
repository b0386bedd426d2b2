#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "LinkServer.h"
#include "Main.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

namespace {

template <typename Control>
Control* control(const QWidget& window, const char* name) {
    auto* found = window.findChild<Control*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

// The user saves the SQL Server login in the settings window as anybody would:
// choose SQL Server, type the fields, press "保存设置".
void saveLoginInSetvanta(const QString& programFolder, const TdsStandIn& server,
                         const QString& password) {
    TLinkServerFrm settings(programFolder);
    std::vector<ShownMessage> shown;
    settings.setMessagePresenter([&](const ShownMessage& message) { shown.push_back(message); });
    QTest::mouseClick(control<QRadioButton>(settings, "RzRadioButton2"), Qt::LeftButton);
    control<QLineEdit>(settings, "Edit1")->setText(server.dataSource());
    control<QLineEdit>(settings, "Edit2")->setText(QStringLiteral("QV_Lodvik"));
    control<QLineEdit>(settings, "Edit3")->setText(server.user());
    control<QLineEdit>(settings, "Edit4")->setText(password);
    QTest::mouseClick(control<QPushButton>(settings, "RzBitBtn1"), Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, QString::fromUtf8("数据库设置成功！"));
}

}  // namespace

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
