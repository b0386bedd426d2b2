/*
 * Builds the main window on a temporary program folder and checks the status pane text it shows
 * straight after starting. One test writes a backup log of GB18030 lines ending in CRLF and
 * expects a failure report only when a failed unattended-backup line is the log's last. The other
 * writes a settings file whose stored password varies and, against a local test server that counts
 * logins, expects an unreadable password to be named with no login made, and a readable one to log
 * in once.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "Gb18030.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedDialogs.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "UnattendedBackup.h"

namespace {

// The status is read right after construction, so it can only reflect what the window checked
// while starting.
QString StatusAtStart(const TempFolder& program) {
    SafrendoWindow window(program.folder(), std::make_unique<ScriptedDialogs>());
    return window.statusPane->text();
}

// The fixed time is the one quoted in the expected status texts. The CRLF is appended separately
// so a case can chop it off.
QByteArray LogLine(UnattendedLogEntry entry, const QString& file, const QString& text) {
    return toGb18030(
               UnattendedLogLine(QDateTime(QDate(2026, 12, 13), QTime(2, 30)), file, entry, text)) +
           "\r\n";
}

}  // namespace

// A nightly backup that failed is seen the next time the window opens, but
// only when it is the last thing the log says.
TEST(SeenAtStartTest, LastFailedUnattendedBackupShowsInTheStatusPane) {
    const QString file = QStringLiteral("/bak/QV_Lodvik(261213023000).dat");
    const QByteArray failed =
        LogLine(UnattendedLogEntry::Failed, file, QStringLiteral("数据库备份失败！磁盘已满"));
    const QByteArray succeeded =
        LogLine(UnattendedLogEntry::Succeeded, file, QStringLiteral("数据库备份成功！（已校验）"));
    const QString shown =
        QStringLiteral("上次定时备份（2026-12-13 02:30:00）失败：数据库备份失败！磁盘已满（") +
        file + QStringLiteral("）");
    struct Case {
        const char* name;
        QByteArray log;
        QString status;
    };
    // chopped(2) strips the CRLF, so a final line without a break still counts. A line in another
    // shape, the restore row, coming last leaves the status at its ready text.
    const std::vector<Case> cases = {
        {"no log", QByteArray(), QStringLiteral("准备就绪。")},
        {"failed last", succeeded + failed, shown},
        {"failed last, no line break after it", succeeded + failed.chopped(2), shown},
        {"succeeded after a failure", failed + succeeded, QStringLiteral("准备就绪。")},
        {"a restore's line last",
         failed + toGb18030(QStringLiteral("2026-12-13 09:00:00\tQV_Lodvik\t/bak/x.bak\t成功\r\n")),
         QStringLiteral("准备就绪。")},
        {"a settings failure, no file",
         LogLine(UnattendedLogEntry::Failed, QString(), QStringLiteral("备份到路径不能为空！")),
         QStringLiteral("上次定时备份（2026-12-13 02:30:00）失败：备份到路径不能为空！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        // Only the no-log case holds a null array, and it writes no file at all.
        if (!c.log.isNull()) program.write("log/backup.log", c.log);
        EXPECT_EQ(StatusAtStart(program), c.status);
    }
}

// A stored password that is no cipher text this system writes says so at
// start, and no login is tried with it; one that is says nothing of the kind.
TEST(SeenAtStartTest, UnreadableStoredPasswordIsNamedAndNoLoginIsTried) {
    TdsStandIn server;
    ASSERT_TRUE(server.isRunning());
    struct Case {
        const char* name;
        QString stored;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"odd length", QStringLiteral("ABC"), false},
        {"not hexadecimal", QStringLiteral("ZZZZZZZZZZZZZZZZ"), false},
        {"a block cut short", EncryptPasswordForStorage(server.password()).chopped(2), false},
        {"as stored", EncryptPasswordForStorage(server.password()), true},
        {"lower-case digits", EncryptPasswordForStorage(server.password()).toLower(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The decryption result alone must match readable. The letter case of the hex digits does
        // not matter, while odd length, non-hex text and a cut-short block fail.
        EXPECT_EQ(DecryptStoredPassword(c.stored).ok(), c.readable);
        TempFolder program;
        // The settings link to the test server with its data source, user and the case's stored
        // password, so the window tries a login at start whenever the password reads.
        program.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" +
                                       server.dataSource().toLatin1() +
                                       "\r\nQV_UN=" + server.user().toLatin1() +
                                       "\r\nQV_PW=" + c.stored.toLatin1() + "\r\n");
        // Counted per case because the server keeps its logins across cases.
        const int loginsBefore = int(server.logins().size());
        const QString status = StatusAtStart(program);
        if (c.readable) {
            EXPECT_EQ(status, QStringLiteral("准备就绪。"));
            EXPECT_EQ(server.logins().size(), loginsBefore + 1);
        } else {
            EXPECT_EQ(status, QStringLiteral("保存的密码无法解密，请用连接设置工具重新保存。"));
            EXPECT_EQ(server.logins().size(), loginsBefore);
        }
    }
}
