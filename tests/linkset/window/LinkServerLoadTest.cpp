/*
 * Opens the window over many MySet.ini contents and checks what each field shows, which radio of
 * each pair is checked and which boxes are usable, plus the single warning given for an unreadable
 * stored password or an oversized file. Each case removes the file, writes it only when the case
 * has one, opens a fresh window and compares against a Shown record whose defaults are what a
 * missing or empty file gives. Messages are checked only after processEvents, so a warning shown
 * from the event loop after opening is counted too. Every case then checks that opening left the
 * file, or its absence, exactly as it was.
 */
#include <QCoreApplication>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "Gb18030.h"
#include "LinkServerFixture.h"
#include "StoredPassword.h"

namespace {

// What the window shows right after it opens.
struct Shown {
    // Empty texts and false flags describe the defaults: empty fields and the first radio of each
    // pair checked.
    QString server{}, database{}, user{}, password{}, path{};
    bool sqlServer = false, history = false, network = false;
    // A box saying the stored password cannot be deciphered.
    bool passwordUnreadable = false;
    QString updateHost{};
};

// Builds a [LINKFLAG] section with CRLF line ends; flags("1", "1", "1") gives
// "[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=1\r\nSoftVer=1\r\n".
QByteArray flags(const char* linkSql, const char* linkDb = "0", const char* softVer = "0") {
    return QByteArray("[LINKFLAG]\r\nLinkSql=") + linkSql + "\r\nLinkDB=" + linkDb +
           "\r\nSoftVer=" + softVer + "\r\n";
}

QByteArray storedPassword(const QByteArray& value) {
    // Also sets QV_SN=db, so these cases expect "db" in the server field alongside whatever
    // happens to the password.
    return "[QV_DBSET]\r\nQV_SN=db\r\nQV_PW=" + value + "\r\n";
}

}  // namespace

TEST_F(LinkServerTest, LoadsWhatTheFileHolds) {
    const QByteArray secret = EncryptPasswordForStorage("s3cret!").toLatin1();
    // Seven characters store as 16; the unreadable cases build on that length: appending "Z" makes
    // 17, an odd length, and appending "0A1B" makes 20, a last block left incomplete.
    ASSERT_EQ(secret.size(), 16);
    const struct {
        const char* name;
        QByteArray file;  // empty: no MySet.ini at all
        // Designated initialisers name only the fields that differ from the defaults; the LinkSql
        // cases show that any integer other than 0 reads as the second kind (2, -1 and hexadecimal
        // 0x1), while "abc" and "1a" read as the first.
        Shown expected;
    } cases[] = {
        {"no file", {}, {}},
        {"empty file", "", {}},
        {"SQL Server login",
         toGb18030(QString::fromUtf8("[QV_DBSET]\r\nQV_SN=服务器\\实例\r\nQV_DBN=QV_Lodvik\r\n"
                                     "QV_UN=管理员\r\nQV_PW=" +
                                     secret + "\r\n" + flags("1", "1", "1") +
                                     "LinkStr=D:\\历史.mdb\r\n")),
         {QString::fromUtf8("服务器\\实例"), "QV_Lodvik", QString::fromUtf8("管理员"), "s3cret!",
          QString::fromUtf8("D:\\历史.mdb"), true, true, true}},
        {"LinkSql 2 is SQL Server", flags("2"), {.sqlServer = true}},
        {"LinkSql -1 is SQL Server", flags("-1"), {.sqlServer = true}},
        {"LinkSql in hexadecimal", flags("0x1"), {.sqlServer = true}},
        {"LinkSql abc is Access", flags("abc"), {}},
        {"LinkSql 1a is Access", flags("1a"), {}},
        {"LinkDB and SoftVer words count as 0", flags("0", "yes", "on"), {}},
        {"LinkStr shown though the current database is chosen",
         flags("0") + "LinkStr=D:\\old.mdb\r\n",
         {.path = "D:\\old.mdb"}},
        {"empty password, no fallback", storedPassword(""), {.server = "db"}},
        // Never the cipher's key nor a guess: the password is typed again.
        {"undecryptable password is left empty and said",
         storedPassword("ZZ" + secret),
         {.server = "db", .passwordUnreadable = true}},
        {"odd length is unreadable",
         storedPassword(secret + "Z"),
         {.server = "db", .passwordUnreadable = true}},
        {"incomplete last block is unreadable",
         storedPassword(secret + "0A1B"),
         {.server = "db", .passwordUnreadable = true}},
        {"the update server, blanks around it dropped",
         flags("0") +
             "[UPDATE]\r\nDate=2024-06-19\r\nUpdateHost= https://update.example.lan:8443 \r\n",
         {.updateHost = "https://update.example.lan:8443"}},
        // Shown as it is, so the user sees what the updater refuses and why
        // on the next save.
        {"a refused update server is shown to be set right",
         "[UPDATE]\r\nUpdateHost=ftp://update.example.lan\r\n",
         {.updateHost = "ftp://update.example.lan"}},
        {"lower-case hex reads the same",
         storedPassword(secret.toLower()),
         {.server = "db", .password = "s3cret!"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        // A null array means no file at all, while "" writes an empty file, so the first two cases
        // cover both.
        if (!c.file.isNull()) writeIni(c.file);
        auto window = openWindow();
        EXPECT_EQ(control<QLineEdit>(*window, "Edit1")->text(), c.expected.server);
        EXPECT_EQ(control<QLineEdit>(*window, "Edit2")->text(), c.expected.database);
        EXPECT_EQ(control<QLineEdit>(*window, "Edit3")->text(), c.expected.user);
        EXPECT_EQ(control<QLineEdit>(*window, "Edit4")->text(), c.expected.password);
        EXPECT_EQ(control<QLineEdit>(*window, "RzButtonEdit1")->text(), c.expected.path);
        EXPECT_EQ(control<QLineEdit>(*window, "UpdateHostEdit")->text(), c.expected.updateHost);

        // The first radio of each pair is checked exactly when the expected flag is false, and
        // each box is usable exactly when its pair's second radio is checked.
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton1")->isChecked(),
                  !c.expected.sqlServer);
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton2")->isChecked(),
                  c.expected.sqlServer);
        EXPECT_EQ(control<QGroupBox>(*window, "RzGroupBox2")->isEnabled(), c.expected.sqlServer);
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton3")->isChecked(),
                  !c.expected.history);
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton4")->isChecked(),
                  c.expected.history);
        EXPECT_EQ(control<QGroupBox>(*window, "RzGroupBox4")->isEnabled(), c.expected.history);
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton5")->isChecked(),
                  !c.expected.network);
        EXPECT_EQ(control<QRadioButton>(*window, "RzRadioButton6")->isChecked(),
                  c.expected.network);

        QCoreApplication::processEvents();
        if (c.expected.passwordUnreadable) {
            // Exactly one warning, captioned with the window title; it is cleared so the general
            // check below still asserts no other message.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0],
                      (ShownMessage{QMessageBox::Warning, QString::fromUtf8("数据库连接设置"),
                                    StoredPasswordUnreadableText()}));
            shown.clear();
        }
        EXPECT_TRUE(shown.empty());
        // Opening writes nothing, not even a missing file.
        EXPECT_EQ(folder.exists("MySet.ini"), !c.file.isNull());
        EXPECT_EQ(iniBytes(), c.file);
    }
}

// A MySet.ini over 1 MiB is no settings file of ours: the window opens on the
// defaults at once and says why, once; saving leaves the user's file as it is.
// One of exactly 1 MiB is still read.
TEST_F(LinkServerTest, SettingsFileOverOneMebibyteIsNotRead) {
    // Padding with 'x' brings each file to exactly the size tried: 1048576 bytes, which is still
    // read, and 1048577, which is not.
    const QByteArray settings = "[QV_DBSET]\r\nQV_SN=db\r\n;";
    for (const qint64 size : {qint64(1 << 20), qint64(1 << 20) + 1}) {
        SCOPED_TRACE(size);
        shown.clear();
        const QByteArray file = settings + QByteArray(size - settings.size(), 'x');
        writeIni(file);
        const auto window = openWindow();
        QCoreApplication::processEvents();
        // The limit is inclusive: only a size strictly above 1 << 20 is refused.
        const bool tooLarge = size > (1 << 20);
        EXPECT_EQ(control<QLineEdit>(*window, "Edit1")->text(),
                  tooLarge ? QString() : QStringLiteral("db"));
        if (!tooLarge) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], (ShownMessage{QMessageBox::Warning, QString::fromUtf8("数据库连接设置"),
                                          QString::fromUtf8("设置文件 MySet.ini 大于 1 MB，未读取，"
                                                            "使用默认设置。")}));
        // After a refused read a save must not replace the user's file with the defaults: it is
        // refused with a message naming the cleaned path, and the bytes stay as written.
        control<QLineEdit>(*window, "Edit1")->setText(QStringLiteral("other"));
        control<QPushButton>(*window, "RzBitBtn1")->click();
        ASSERT_EQ(shown.size(), 2u);
        EXPECT_EQ(shown[1].text, "Unable to write to " + QDir::cleanPath(iniPath()));
        EXPECT_EQ(iniBytes(), file);
    }
}
