/*
 * Drives the save button through many edits and checks the exact bytes MySet.ini holds afterwards,
 * the messages shown, and that the controls look the same after the save as before it. The cases
 * cover which keys each choice writes and which it keeps, GB18030 text, the update server, input
 * refused before anything is written, writes refused by read-only paths, narrowing a file's mode
 * when it would hold a password others may read, and waiting for another process that holds the
 * settings lock without blocking the event loop. LinkServerSaveTest adds helpers over the fixture:
 * type and click act on controls by name, save presses RzBitBtn1, and stateOf takes the snapshot
 * compared around each save.
 */
#include <sys/stat.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <functional>

#include "EncryptDes.h"
#include "Gb18030.h"
#include "LinkServerFixture.h"
#include "LinkSettings.h"
#include "SettingsFile.h"
#include "SettingsFileLock.h"
#include "StoredPassword.h"

namespace {

// The stored form of a password, as Latin-1 bytes ready to splice into file contents and expected
// bytes.
QByteArray encrypted(const QString& password) {
    return EncryptPasswordForStorage(password).toLatin1();
}

// The controls as the user sees them, to show that a refused save changes none.
struct ControlState {
    QStringList texts;
    QList<bool> checks;
    QList<bool> usable;
    // Compares all three lists element by element.
    bool operator==(const ControlState&) const = default;
};

}  // namespace

class LinkServerSaveTest : public LinkServerTest {
  protected:
    static void type(const QWidget& window, const char* edit, const QString& text) {
        control<QLineEdit>(window, edit)->setText(text);
    }
    static void click(const QWidget& window, const char* button) {
        control<QAbstractButton>(window, button)->click();
    }
    static void save(const QWidget& window) { click(window, "RzBitBtn1"); }

    // The fixed name order makes two snapshots line up element by element.
    static ControlState stateOf(const QWidget& window) {
        ControlState state;
        for (const char* edit :
             {"Edit1", "Edit2", "Edit3", "Edit4", "RzButtonEdit1", "UpdateHostEdit"})
            state.texts << control<QLineEdit>(window, edit)->text();
        for (const char* radio : {"RzRadioButton1", "RzRadioButton2", "RzRadioButton3",
                                  "RzRadioButton4", "RzRadioButton5", "RzRadioButton6"})
            state.checks << control<QRadioButton>(window, radio)->isChecked();
        for (const char* box : {"RzGroupBox2", "RzGroupBox4"})
            state.usable << control<QGroupBox>(window, box)->isEnabled();
        return state;
    }
};

// Each case starts from a given file or none, applies its edit, saves once, then compares the
// whole file, every message in order, and the controls.
TEST_F(LinkServerSaveTest, WritesTheChosenKeysAndLeavesTheOthersAlone) {
    const QByteArray oldLogin =
        "[QV_DBSET]\r\nQV_SN=old-server\r\nQV_DBN=OldDb\r\nQV_UN=olduser\r\n"
        "QV_PW=" +
        encrypted("oldpass") + "\r\n";
    const QByteArray flagsOf110 =
        "[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=1\r\nLinkStr=D:\\old.mdb\r\n"
        "SoftVer=0\r\n";
    const auto typeLogin = [](const QWidget& window) {
        type(window, "Edit1", "db.example,1433");
        type(window, "Edit2", "QV_Lodvik");
        type(window, "Edit3", "sa");
        type(window, "Edit4", "pa;ss 'word'");
    };
    const struct {
        const char* name;
        // Null and empty differ here: a null array means no file, while a non-null one is compared
        // byte for byte.
        QByteArray before;  // null: no MySet.ini
        std::function<void(const QWidget&)> edit;
        QByteArray after;  // null: still no MySet.ini
        std::vector<ShownMessage> messages;
    } cases[] = {
        {"first start saved at once writes exactly the three flags",
         {},
         [](const QWidget&) {},
         "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=0\r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"SQL Server writes the login after LinkSql",
         {},
         [&](const QWidget& window) {
             // On a first start with the second kind chosen, [QV_DBSET] is appended after
             // [LINKFLAG], and QV_ENCRYPT is written as request when the combo is left at its
             // default.
             click(window, "RzRadioButton2");
             typeLogin(window);
         },
         "[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=0\r\nSoftVer=0\r\n[QV_DBSET]\r\nQV_SN=db.example,"
         "1433\r\n"
         "QV_DBN=QV_Lodvik\r\nQV_UN=sa\r\nQV_PW=" +
             encrypted("pa;ss 'word'") + "\r\nQV_ENCRYPT=request\r\n",
         {savedMessage()}},
        {"the login's encryption goes into QV_ENCRYPT as chosen",
         oldLogin + "QV_ENCRYPT=off\r\n" + flagsOf110,
         [](const QWidget& window) {
             auto* choice = window.findChild<QComboBox*>("EncryptionCombo");
             EXPECT_EQ(choice->currentText(), QString::fromUtf8("不加密"));
             // Picked by its text so the test does not depend on item order; the loaded off showed
             // as 不加密 and 必须加密 is written as require.
             choice->setCurrentIndex(choice->findText(QString::fromUtf8("必须加密")));
         },
         oldLogin + "QV_ENCRYPT=require\r\n" + flagsOf110,
         {savedMessage()}},
        {"Access keeps the earlier login, whatever the fields hold",
         oldLogin + flagsOf110,
         [&](const QWidget& window) {
             typeLogin(window);
             // Choosing the first kind after typing shows that the typed login is then ignored:
             // the old [QV_DBSET] stays byte for byte, with no QV_ENCRYPT added.
             click(window, "RzRadioButton1");
         },
         oldLogin + "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=1\r\nLinkStr=D:\\old.mdb\r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"the current database keeps LinkStr",
         flagsOf110,
         [](const QWidget& window) {
             type(window, "RzButtonEdit1", "D:\\new.mdb");
             // The current database is chosen after a new path was typed, so LinkStr keeps
             // D:\old.mdb instead of the typed one.
             click(window, "RzRadioButton3");
             // RzRadioButton6 turns SoftVer to 1; because LinkSql is still 1, an empty login
             // section is appended, since the file had none.
             click(window, "RzRadioButton6");
         },
         "[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=0\r\nLinkStr=D:\\old.mdb\r\nSoftVer=1\r\n"
         "[QV_DBSET]\r\nQV_SN=\r\nQV_DBN=\r\nQV_UN=\r\nQV_PW=\r\nQV_ENCRYPT=request\r\n",
         {savedMessage()}},
        {"a historical database writes its path in GB18030",
         {},
         [](const QWidget& window) {
             click(window, "RzRadioButton4");
             type(window, "RzButtonEdit1", QString::fromUtf8("D:\\备份\\历史.mdb"));
         },
         "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=1\r\nLinkStr=" +
             toGb18030(QString::fromUtf8("D:\\备份\\历史.mdb")) + "\r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"a path of blanks is saved as typed",
         {},
         [](const QWidget& window) {
             click(window, "RzRadioButton4");
             // Blanks are not trimmed here, unlike the update server.
             type(window, "RzButtonEdit1", "   ");
         },
         "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=1\r\nLinkStr=   \r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"an empty history path writes nothing at all",
         oldLogin + flagsOf110,
         [&](const QWidget& window) {
             typeLogin(window);
             type(window, "RzButtonEdit1", "");
             // History is chosen from the loaded LinkDB=1, so the empty path refuses the whole
             // save: neither the typed login nor the SoftVer change is written.
             click(window, "RzRadioButton6");
         },
         oldLogin + flagsOf110,
         {emptyPathMessage()}},
        {"an empty history path creates no file",
         {},
         [](const QWidget& window) { click(window, "RzRadioButton4"); },
         {},
         {emptyPathMessage()}},
        {"an empty password is stored empty",
         oldLogin + flagsOf110,
         [](const QWidget& window) { type(window, "Edit4", ""); },
         "[QV_DBSET]\r\nQV_SN=old-server\r\nQV_DBN=OldDb\r\nQV_UN=olduser\r\nQV_PW=\r\n"
         "QV_ENCRYPT=request\r\n" +
             flagsOf110,
         {savedMessage()}},
        // Said when the window opens; the password box stays empty, so an
        // untouched save stores an empty password, never the cipher's key.
        {"an undecryptable password is said and saved untouched as empty",
         "[QV_DBSET]\r\nQV_PW=G0" + encrypted("x") + "\r\n[LINKFLAG]\r\nLinkSql=1\r\n",
         [](const QWidget&) { QCoreApplication::processEvents(); },
         "[QV_DBSET]\r\nQV_PW=\r\nQV_SN=\r\nQV_DBN=\r\nQV_UN=\r\nQV_ENCRYPT=request\r\n"
         "[LINKFLAG]\r\nLinkSql=1\r\nLinkDB=0\r\nSoftVer=0\r\n",
         {{QMessageBox::Warning, QString::fromUtf8("数据库连接设置"),
           StoredPasswordUnreadableText()},
          savedMessage()}},
        {"an update server goes into [UPDATE], without the blanks around it",
         {},
         [](const QWidget& window) { type(window, "UpdateHostEdit", " update.example.lan:8080 "); },
         "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=0\r\nSoftVer=0\r\n"
         "[UPDATE]\r\nUpdateHost=update.example.lan:8080\r\n",
         {savedMessage()}},
        {"an update server joins the updater's own keys",
         "[UPDATE]\r\nDate=2024-06-19\r\nSerial=7\r\n",
         [](const QWidget& window) {
             type(window, "UpdateHostEdit", "https://update.example.lan:8443");
         },
         "[UPDATE]\r\nDate=2024-06-19\r\nSerial=7\r\nUpdateHost=https://update.example.lan:8443\r\n"
         "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=0\r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"an emptied update server returns to the built-in one",
         "[UPDATE]\r\nUpdateHost=old.example.lan\r\n",
         [](const QWidget& window) { type(window, "UpdateHostEdit", ""); },
         "[UPDATE]\r\nUpdateHost=\r\n[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=0\r\nSoftVer=0\r\n",
         {savedMessage()}},
        {"an update server the updater could not ask writes nothing",
         oldLogin + flagsOf110,
         [](const QWidget& window) {
             type(window, "Edit1", "new-server");
             // Port 70000 lies outside 1 to 65535; the refusal leaves the file untouched, so the
             // new server in Edit1 is not written either.
             type(window, "UpdateHostEdit", "update.example.lan:70000");
         },
         oldLogin + flagsOf110,
         {{QMessageBox::Warning, QString::fromUtf8("数据库连接设置"),
           QString::fromUtf8("升级服务器地址“update.example.lan:70000”无法使用：端口必须是 1 到 "
                             "65535 之间的数字")}}},
        {"a password the cipher refuses writes nothing",
         oldLogin + flagsOf110,
         [](const QWidget& window) {
             type(window, "Edit1", "new-server");
             // A trailing NUL character is refused with the cipher's own message, and again
             // nothing at all is written.
             type(window, "Edit4", QString("abc") + QChar(0));
         },
         oldLogin + flagsOf110,
         {{QMessageBox::Warning, QString::fromUtf8("数据库连接设置"),
           "Error: the last char is NULL char."}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (!c.before.isNull()) writeIni(c.before);
        // Cleared per case so the comparison covers only this case's messages.
        shown.clear();
        auto window = openWindow();
        c.edit(*window);
        // Taken after the edit and before saving, so the comparison shows the save itself changed
        // no control.
        const ControlState before = stateOf(*window);
        save(*window);

        EXPECT_EQ(folder.exists("MySet.ini"), !c.after.isNull());
        EXPECT_EQ(iniBytes(), c.after);
        EXPECT_EQ(shown, c.messages);
        EXPECT_EQ(stateOf(*window), before);  // saving never changes a control
    }
}

// Saving with the current database chosen keeps LinkStr, so the next window shows the kept path in
// a disabled field.
TEST_F(LinkServerSaveTest, TheCurrentDatabaseShowsTheKeptPathGreyedAtNextStart) {
    writeIni("[LINKFLAG]\r\nLinkDB=1\r\nLinkStr=D:\\old.mdb\r\n");
    {
        auto window = openWindow();
        click(*window, "RzRadioButton3");
        save(*window);
    }
    auto window = openWindow();
    EXPECT_TRUE(control<QRadioButton>(*window, "RzRadioButton3")->isChecked());
    EXPECT_EQ(control<QLineEdit>(*window, "RzButtonEdit1")->text(), QString("D:\\old.mdb"));
    EXPECT_FALSE(control<QLineEdit>(*window, "RzButtonEdit1")->isEnabled());
}

// A second save rewrites the same keys in place: no duplicates and no reordering, so the bytes
// match and a second success message follows.
TEST_F(LinkServerSaveTest, SavingTwiceWritesTheSameTwice) {
    auto window = openWindow();
    click(*window, "RzRadioButton2");
    type(*window, "Edit1", "db");
    type(*window, "Edit4", "pw");
    save(*window);
    const QByteArray first = iniBytes();
    save(*window);
    EXPECT_EQ(iniBytes(), first);
    EXPECT_EQ(shown, (std::vector<ShownMessage>{savedMessage(), savedMessage()}));
}

TEST_F(LinkServerSaveTest, ATypedChinesePasswordReadsBackAsTheSameText) {
    const QString typed = QString::fromUtf8("数据库密码Pa55 ＃1");
    {
        auto window = openWindow();
        click(*window, "RzRadioButton2");
        type(*window, "Edit4", typed);
        save(*window);
    }
    // As the backup tool reads it at start-up: the text of QV_PW, deciphered.
    const QString stored = SettingsFile(iniPath()).readText("QV_DBSET", "QV_PW", QString());
    EXPECT_TRUE(QRegularExpression("^([0-9A-F]{16})+$").match(stored).hasMatch())
        << stored.toStdString();
    // Length is 16 hex characters per 8-byte block of the GB18030 text: here 5 Chinese characters
    // take 10 bytes, "Pa55" 4, the blank 1, the full-width sign 2 and "1" 1, so 18 bytes make 3
    // blocks and 48 characters.
    EXPECT_EQ(stored.size(), 16 * ((toGb18030(typed).size() + 7) / 8));
    EXPECT_EQ(DecryptStoredPassword(stored).value(), typed);
    // Deciphered directly from the hex and decoded from GB18030 as well, so the stored form does
    // not rest on DecryptStoredPassword alone.
    EXPECT_EQ(fromGb18030(DesDecryptFromHex(stored.toLatin1(), "pelwarndoxe")), typed);

    auto window = openWindow();
    EXPECT_EQ(control<QLineEdit>(*window, "Edit4")->text(), typed);
}

TEST_F(LinkServerSaveTest, ARefusedWriteIsShownAndChangesNothing) {
    const QByteArray stored = "[LINKFLAG]\r\nLinkSql=0\r\nLinkDB=0\r\nSoftVer=0\r\n";
    const struct {
        const char* name;
        bool fileExists;
        // An empty string locks the folder itself, so the save cannot create MySet.ini there.
        const char* lockedPath;  // relative to the program folder; "" is the folder itself
    } cases[] = {
        {"read-only MySet.ini", true, "MySet.ini"},
        {"read-only program folder without MySet.ini", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.fileExists) writeIni(stored);
        shown.clear();
        auto window = openWindow();
        window->show();
        click(*window, "RzRadioButton2");
        type(*window, "Edit1", "db.example");
        type(*window, "Edit4", "secret");
        click(*window, "RzRadioButton4");
        type(*window, "RzButtonEdit1", "/srv/history.mdb");
        const ControlState before = stateOf(*window);

        const QByteArray locked =
            QFile::encodeName(*c.lockedPath ? folder.file(c.lockedPath) : folder.path());
        struct stat original {};
        ASSERT_EQ(::stat(locked.constData(), &original), 0);
        // Clears the write bits for user, group and others from the original mode; the mode is put
        // back right after the save so later cases and the folder's removal can write again.
        ASSERT_EQ(::chmod(locked.constData(), original.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)),
                  0);
        save(*window);
        ::chmod(locked.constData(), original.st_mode);

        // One warning naming the path and no success message; the file, if any, keeps its bytes
        // and the window stays open with the values typed.
        EXPECT_EQ(shown, (std::vector<ShownMessage>{{QMessageBox::Warning,
                                                     QString::fromUtf8("数据库连接设置"),
                                                     "Unable to write to " + iniPath()}}));
        EXPECT_EQ(folder.exists("MySet.ini"), c.fileExists);
        if (c.fileExists) {
            EXPECT_EQ(iniBytes(), stored);
        }
        EXPECT_EQ(stateOf(*window), before);
        EXPECT_TRUE(window->isVisible());
    }
}

// MySet.ini holds the login's password, enciphered with a key that ships with
// the program: a file the tool creates is its owner's alone; a save never
// widens a file's mode, and a save that leaves a password in a file others
// may read, whichever database is chosen, narrows it to its owner and says so.
TEST_F(LinkServerSaveTest, APasswordIsNeverSavedWhereOthersMayReadIt) {
    const QByteArray withPassword =
        "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=db\r\nQV_UN=sa\r\n"
        "QV_PW=" +
        encrypted("secret") + "\r\n";
    const QByteArray accessOnly = "[LINKFLAG]\r\nLinkSql=0\r\n";
    const struct {
        const char* name;
        // A mode of 0 means no MySet.ini yet, so the file is created by the save itself.
        unsigned modeBefore;  // 0: no MySet.ini yet
        const QByteArray* stored;
        // Null keeps the password loaded from the file; otherwise the second kind is chosen and
        // the text typed.
        const char* typedPassword;  // null: the one loaded
        bool chooseAccess;
        unsigned modeAfter;
        bool saysNarrowed;
    } cases[] = {
        {"new file", 0, nullptr, "secret", false, 0600, false},
        {"new file, Access chosen", 0, nullptr, nullptr, false, 0600, false},
        {"readable by all, holding QV_PW", 0644, &withPassword, nullptr, false, 0600, true},
        {"group-readable, password typed", 0640, &accessOnly, "secret", false, 0600, true},
        {"readable by all, Access chosen", 0644, &accessOnly, nullptr, false, 0644, false},
        // An Access save keeps the login for a later switch back, password
        // and all, so the file still holds one.
        {"readable by all, Access chosen, holding QV_PW", 0644, &withPassword, nullptr, true, 0600,
         true},
        // The save's first writes find the old password still in the file.
        {"readable by all, emptying the password", 0644, &withPassword, "", false, 0600, true},
        {"already private", 0600, &withPassword, nullptr, false, 0600, false},
    };
    // With mask 0022 a plainly created file would get 0644, so 0600 for a new file shows the
    // window narrows it itself; the old mask is restored after the loop.
    const mode_t oldMask = ::umask(0022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(iniPath());
        if (c.stored) {
            // writeIni leaves the file owner-only, so the case's mode is set afterwards.
            writeIni(*c.stored);
            ::chmod(QFile::encodeName(iniPath()).constData(), c.modeBefore);
        }
        shown.clear();
        auto window = openWindow();
        if (c.typedPassword) {
            click(*window, "RzRadioButton2");
            type(*window, "Edit4", QString::fromUtf8(c.typedPassword));
        }
        if (c.chooseAccess) click(*window, "RzRadioButton1");
        save(*window);

        struct stat after {};
        ASSERT_EQ(::stat(QFile::encodeName(iniPath()).constData(), &after), 0);
        // Masking with 07777 drops the file-type bits from st_mode and keeps the permission and
        // special bits.
        EXPECT_EQ(after.st_mode & 07777, c.modeAfter);
        ShownMessage expected = savedMessage();
        // Narrowing is reported by appending a line to the success message, not by a second box.
        if (c.saysNarrowed)
            expected.text += QString::fromUtf8(
                "\nMySet.ini "
                "原来其他用户也能读取，其中保存着数据库密码，现已改为只有文件所有者可以读写。");
        EXPECT_EQ(shown, std::vector<ShownMessage>{expected});
    }
    ::umask(oldMask);
}

namespace {

// Another program in the middle of its save of MySet.ini: it holds the
// settings lock for as long as given, or until it is stopped.
class SettingsLockHolder {
  public:
    // Runs a shell that opens the lock file as descriptor 9, takes an exclusive flock on it,
    // prints "held", then replaces itself with sleep, so the process that keeps the lock is the
    // one kill stops.
    SettingsLockHolder(const QString& iniPath, int seconds) {
        // One process from the lock to the end, so stopping it lets go.
        FProcess.start(QStringLiteral("bash"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 9>>\"$1\" && flock -x 9 && echo held && exec sleep \"$2\""),
                        QStringLiteral("_"), SettingsFileLock::lockPathFor(iniPath),
                        QString::number(seconds)});
        // Waits up to 30 seconds for "held", so the lock is taken before the test presses save.
        FProcess.waitForReadyRead(30000);
    }
    ~SettingsLockHolder() { stop(); }
    // Reports only that the process still runs, which after "held" means it still keeps the lock.
    bool holding() const { return FProcess.state() == QProcess::Running; }
    void stop() {
        // Killing the process closes descriptor 9 and so lets go of the lock; waiting makes sure
        // it is gone before the next save.
        FProcess.kill();
        FProcess.waitForFinished(30000);
    }

  private:
    QProcess FProcess;
};

// Turns the event loop until done() or the bound, and gives the longest time
// the window's thread went without turning it.
qint64 LongestStallUntil(const std::function<bool()>& done, int boundMs) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    while (!done() && clock.elapsed() < boundMs) {
        // Each turn handles events for at most about 10 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        const qint64 now = clock.elapsed();
        // The gap between turns measures how long one processEvents call blocked; a save waiting
        // for the lock on the window's thread would make one gap long.
        longest = std::max(longest, now - last);
        last = now;
    }
    return longest;
}

}  // namespace

// A save waits for another program's save of MySet.ini without freezing the
// window; a program that keeps the lock past the wait gets the user a
// message, the values typed stay in the window, and a later press saves them.
// One that lets go within the wait is simply waited for.
TEST_F(LinkServerSaveTest, AnotherProgramsSaveIsWaitedForWithoutFreezingTheWindow) {
    const QByteArray before = "[LINKFLAG]\r\nLinkSql=0\r\n";
    const struct {
        const char* name;
        // Ten seconds outlasts the save's wait, while one second ends within it.
        int holdSeconds;
        bool busyMessage;
    } cases[] = {
        {"held past the wait", 10, true},
        {"let go within it", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeIni(before);
        shown.clear();
        auto window = openWindow();
        click(*window, "RzRadioButton2");
        type(*window, "Edit1", "db.example");
        type(*window, "Edit3", "sa");
        type(*window, "Edit4", "secret");
        const ControlState typed = stateOf(*window);
        SettingsLockHolder holder(iniPath(), c.holdSeconds);
        ASSERT_TRUE(holder.holding());

        QElapsedTimer press;
        press.start();
        save(*window);
        // A press that waited for the lock inside the click would take at least the hold time;
        // under 200 ms shows it returns at once.
        const qint64 pressTook = press.elapsed();
        // Turns the event loop for up to 8 seconds until a message appears, recording the longest
        // stall.
        const qint64 stall = LongestStallUntil([&] { return !shown.empty(); }, 8000);

        EXPECT_LT(pressTook, 200);
        EXPECT_LT(stall, 200);
        EXPECT_EQ(stateOf(*window), typed);
        if (c.busyMessage) {
            EXPECT_EQ(shown, (std::vector<ShownMessage>{
                                 {QMessageBox::Warning, window->windowTitle(),
                                  settingsBusyText(iniPath())}}));
            // The busy message comes with no write at all.
            EXPECT_EQ(iniBytes(), before);
            // Once the other program is done, the same press saves.
            holder.stop();
            shown.clear();
            // The same values, still in the window, are saved by a second press once the lock is
            // free.
            save(*window);
            LongestStallUntil([&] { return !shown.empty(); }, 8000);
        }
        // Either way the end is one success message and the typed server in QV_SN.
        EXPECT_EQ(shown, std::vector<ShownMessage>{savedMessage()});
        EXPECT_EQ(SettingsFile(iniPath()).readText("QV_DBSET", "QV_SN", ""),
                  QStringLiteral("db.example"));
    }
}
