#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <QProcess>
#include <QDir>

#include "Gb18030.h"
#include "SettingsFile.h"
#include "SettingsFileLock.h"
#include "QtPrinters.h"
#include "TempFolder.h"

namespace {

// A file as the three tools leave it, with lines that a careless rewrite
// would change: a comment, blanks around "=", quotes, Chinese text, a section
// in other case, and a last line without its break.
QByteArray sharedFile(const QByteArray& backupFolder, const QByteArray& updateDate) {
    return toGb18030(QString::fromUtf8("; 多个程序共用\r\n"
                                       "[LINKFLAG]\r\n"
                                       "LinkSql=1\r\n"
                                       "SoftVer = 1\r\n"
                                       "\r\n"
                                       "[QV_DBSET]\r\n"
                                       "QV_SN=服务器\\实例\r\n"
                                       "QV_UN=\"sa\"\r\n"
                                       "[DBBak]\r\n"
                                       "SQLBakPath=")) +
           backupFolder + "\r\n[update]\r\nDate=" + updateDate + "\r\n[Other]\r\nNote=a=b";
}

QString writeLoopProgram() {
    return QStringLiteral(DORMIVO_BINARY_DIR "/tests/shared/SettingsFileWriteLoop");
}

}  // namespace

// Two programs saving different keys at the same moment, as Safrendo closing
// while Novaroll stamps its date: each write reads the file, changes its line
// and replaces the whole file, so without an order between them one program's
// replace would carry the file as it was before the other's change.
TEST(SettingsFileLockTest, TwoProgramsWritingAtOnceBothKeepTheirKey) {
    constexpr int kWrites = 500;
    TempFolder dir;
    const QString path = dir.file("MySet.ini");
    dir.write("MySet.ini", sharedFile("D:\\bak", "none"));

    QProcess backup, updater;
    backup.start(writeLoopProgram(), {path, "DBBak", "SQLBakPath", "D:\\bak", QString::number(kWrites)});
    updater.start(writeLoopProgram(), {path, "UPDATE", "Date", "2026-", QString::number(kWrites)});
    for (QProcess* run : {&backup, &updater}) {
        ASSERT_TRUE(run->waitForFinished(600000)) << run->errorString().toStdString();
        EXPECT_EQ(run->exitCode(), 0) << run->readAllStandardError().toStdString();
    }
    EXPECT_EQ(dir.read("MySet.ini"), sharedFile("D:\\bak500", "2026-500"));
    // No temporary file of either program is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"MySet.ini", "MySet.ini.lock"}));
}

// A reader never waits for a write: with another program's write lock held,
// reading still gives the file as it stands.
TEST(SettingsFileLockTest, AReadDoesNotWaitForAWrite) {
    TempFolder dir;
    const QString path = dir.file("MySet.ini");
    dir.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=0\r\n");
    const int other = ::open(QFile::encodeName(SettingsFileLock::lockPathFor(path)).constData(),
                             O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    EXPECT_EQ(SettingsFile(path).readInteger("LINKFLAG", "LinkSql", 7), 0);
    ::close(other);
}
