#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <system_error>

#include "PatternBytes.h"
#include "TempFolder.h"

namespace {

struct RestoreRun {
    int exitCode = -1;
    QString status;
};

// The restore as the window runs it, on a disk without hard links; with
// refusedName, renaming that file away is refused too.
RestoreRun RestoreWithoutHardLinks(const QString& source, const QString& dataFile,
                                   const QString& safetyCopy, const QString& refusedName) {
    QProcess restore;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(NO_HARD_LINKS_NO_WAY_BACK));
    environment.insert(QStringLiteral("DORMIVO_REFUSE_RENAME_FROM"), refusedName);
    restore.setProcessEnvironment(environment);
    restore.start(QStringLiteral(ACCESS_RESTORE_ONCE), {source, dataFile, safetyCopy});
    RestoreRun run;
    if (!restore.waitForFinished(60000)) return run;
    run.exitCode = restore.exitCode();
    run.status = QString::fromUtf8(restore.readAllStandardOutput()).trimmed();
    return run;
}

}  // namespace

// A restore whose copy fails after the data file was moved aside puts it
// back; when even that is refused, the status names the file the data now
// lives in and why it could not be put back, and the file is really there.
TEST(AccessRollBackTest, AFailedRestoreSaysWhereTheDataFileIsNow) {
    struct Case {
        const char* name;
        bool wayBackRefused;
    } const cases[] = {{"way back works", false}, {"way back refused", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        const QByteArray data = patternBytes(1 << 16, 7);
        folder.write("QV_Lodvik.dat", data);
        const QString dataFile = folder.file("QV_Lodvik.dat");
        const QString safetyName = QStringLiteral("QV_Lodvik(还原前261213023000).dat");
        const QString safetyCopy = folder.file(safetyName);
        // The backup to restore from is gone (a share that went away): the
        // copy fails after the data file was renamed.
        const RestoreRun run =
            RestoreWithoutHardLinks(folder.file("gone.dat"), dataFile, safetyCopy,
                                    c.wayBackRefused ? safetyName : QString());

        EXPECT_EQ(run.exitCode, 1) << run.status.toStdString();
        EXPECT_TRUE(run.status.startsWith(QStringLiteral("数据库还原失败。")))
            << run.status.toStdString();
        if (c.wayBackRefused) {
            const QString why = QString::fromLocal8Bit(std::generic_category().message(EACCES));
            EXPECT_TRUE(run.status.contains(QStringLiteral("数据文件未能改回原名（") + why +
                                            QStringLiteral("），现在的文件名是：") + safetyCopy))
                << run.status.toStdString();
            EXPECT_TRUE(run.status.contains(QStringLiteral("请把它改名为 ") + dataFile))
                << run.status.toStdString();
            EXPECT_FALSE(folder.exists("QV_Lodvik.dat"));
            EXPECT_TRUE(folder.read(safetyName) == data);
        } else {
            EXPECT_FALSE(run.status.contains(QStringLiteral("改回"))) << run.status.toStdString();
            EXPECT_TRUE(folder.read("QV_Lodvik.dat") == data);
            EXPECT_FALSE(folder.exists(safetyName));
        }
    }
}
