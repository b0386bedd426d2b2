#include <QAction>
#include <QLineEdit>
#include <QTest>

#include "LinkServerFixture.h"
#include "StoredPassword.h"

namespace {

QAction* eyeOf(QLineEdit* password) {
    for (QAction* action : password->actions())
        if (action->objectName() == QStringLiteral("ShowPasswordAction")) return action;
    throw std::runtime_error("no eye in the password field");
}

}  // namespace

// The eye in the password field shows a password typed here while it is
// checked; the stored one is never shown, not even after typing onto it.
TEST_F(LinkServerTest, TheEyeShowsATypedPasswordAndNeverTheStoredOne) {
    writeIni("[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_PW=" +
             EncryptPasswordForStorage("stored-secret").toLatin1() + "\r\n");
    auto window = openWindow();
    window->show();
    auto* password = control<QLineEdit>(*window, "Edit4");
    QAction* eye = eyeOf(password);
    EXPECT_EQ(eye->text(), QString::fromUtf8("显示密码"));

    // Loaded from MySet.ini: the eye is greyed out and does nothing.
    EXPECT_FALSE(eye->isEnabled());
    eye->trigger();
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    QTest::keyClicks(password, "-more");
    EXPECT_FALSE(eye->isEnabled());
    EXPECT_NE(password->displayText(), password->text());

    // Emptied and typed anew: the eye shows it while checked, and only then.
    password->selectAll();
    QTest::keyClick(password, Qt::Key_Backspace);
    QTest::keyClicks(password, "typed-pass");
    ASSERT_TRUE(eye->isEnabled());
    eye->trigger();
    EXPECT_EQ(password->displayText(), QString("typed-pass"));
    eye->trigger();
    EXPECT_EQ(password->displayText(), QString(10, u'*'));
}

TEST_F(LinkServerTest, WithNoStoredPasswordTheEyeIsUsableAtOnce) {
    auto window = openWindow();
    auto* password = control<QLineEdit>(*window, "Edit4");
    QAction* eye = eyeOf(password);
    EXPECT_TRUE(eye->isEnabled());
    EXPECT_FALSE(eye->isChecked());
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}
