#include <gtest/gtest.h>

#include <QDir>
#include <QTextStream>

#include "BackupCatalogue.h"
#include "QtPrinters.h"
#include "SafrendoWindow.h"
#include "ScriptedSafrendoDialogs.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"
#include "UnattendedBackup.h"

namespace {

QString StatusAtStart(const TempFolder& program) {
    SafrendoWindow window(program.folder(), std::make_unique<ScriptedSafrendoDialogs>());
    return window.statusPane->text();
}

CatalogueEntry Night(BackupRunner runner, BackupProof proof, const QString& path,
                     const QString& reason) {
    CatalogueEntry row;
    row.mode = BackupMode::Access;
    row.database = QStringLiteral("QV_Lodvik");
    row.path = path;
    row.started = row.finished = QDateTime(QDate(2026, 12, 13), QTime(2, 30));
    row.proof = proof;
    row.reason = reason;
    row.runner = runner;
    return row;
}

}  // namespace

// A nightly backup that failed is seen the next time the window opens, as
// long as no later night was proven; the catalogue tells, not a log file
// that nothing creates.
TEST(SeenAtStartTest, LastFailedNightShowsInTheStatusPane) {
    const QString file = QStringLiteral("/bak/QV_Lodvik(261213023000).dat");
    const CatalogueEntry failed =
        Night(BackupRunner::Nightly, BackupProof::Refused, file, QStringLiteral("磁盘已满"));
    const CatalogueEntry proven = Night(BackupRunner::Nightly, BackupProof::Proven, file, {});
    const CatalogueEntry byHand = Night(BackupRunner::Window, BackupProof::Proven, file, {});
    const QString shown = QStringLiteral("上次定时备份（2026-12-13 02:30:00）失败：磁盘已满（") +
                          file + QStringLiteral("）");
    struct Case {
        const char* name;
        QList<CatalogueEntry> rows;  // oldest first
        QString status;
    };
    const std::vector<Case> cases = {
        {"no catalogue", {}, QStringLiteral("准备就绪。")},
        {"failed last", {proven, failed}, shown},
        {"proven after a failure", {failed, proven}, QStringLiteral("准备就绪。")},
        {"a backup in the window after the failed night", {failed, byHand}, shown},
        {"a settings failure, no file",
         {Night(BackupRunner::Nightly, BackupProof::Failed, {},
                QStringLiteral("备份到路径不能为空！"))},
         QStringLiteral("上次定时备份（2026-12-13 02:30:00）失败：备份到路径不能为空！")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder program;
        for (const CatalogueEntry& row : c.rows)
            ASSERT_TRUE(BackupCatalogue(program.folder()).record(row).ok());
        EXPECT_EQ(StatusAtStart(program), c.status);
    }
}

// A fresh program folder, as install.sh leaves it (no log/backup.log), and
// one night that could not back up: the window's start says why.
TEST(SeenAtStartTest, AFailedNightInAFreshFolderIsSeen) {
    TempFolder program;
    QString printed;
    QString errors;
    QTextStream out(&printed);
    QTextStream err(&errors);
    EXPECT_EQ(RunUnattendedBackup(program.folder(), 7, out, err), kBackupNotPossible);
    const QString status = StatusAtStart(program);
    EXPECT_TRUE(status.startsWith(QStringLiteral("上次定时备份（"))) << status.toStdString();
    EXPECT_TRUE(status.endsWith(
        QStringLiteral("失败：备份到路径不能为空！（MySet.ini 的 DBBak/ACCBakPath）")))
        << status.toStdString();
}

// A catalogue that cannot be read is said, not taken for "nothing failed".
TEST(SeenAtStartTest, AnUnreadableCatalogueIsSaid) {
    TempFolder program;
    program.write("backup-catalogue.sqlite", QByteArray(4096, 'x'));
    const QString status = StatusAtStart(program);
    EXPECT_TRUE(status.startsWith(CatalogueUnusableText(program.folder()))) << status.toStdString();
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
        EXPECT_EQ(DecryptStoredPassword(c.stored).ok(), c.readable);
        TempFolder program;
        program.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" +
                                       server.dataSource().toLatin1() +
                                       "\r\nQV_UN=" + server.user().toLatin1() +
                                       "\r\nQV_PW=" + c.stored.toLatin1() + "\r\n");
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
