#include <gtest/gtest.h>

#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SecondCopySides.h"
#include "SecondCopyStore.h"
#include "TempFolder.h"

// A second copy killed at any moment (SIGKILL: no clean-up runs) never
// leaves a partial file under the copy's name: the name holds the whole
// backup or nothing. A run that is let finish afterwards replaces whatever
// the killed ones left, temporary included.

namespace {

struct KillRound {
    const char* label;
    QString target;
    // After a kill: waits until the target has finished what the killed run
    // had already sent, so the name is judged as it stays.
    std::function<void()> settle;
};

// Starts a put of source as name and returns its process, running.
std::unique_ptr<QProcess> StartPut(const QString& target, const SecondCopyAccess& access,
                                   const QString& source, const QString& name) {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(SECOND_COPY_PUT_ONCE,
                   {target, access.sshPrivateKey, access.knownHosts, source, name});
    EXPECT_TRUE(process->waitForStarted(5000));
    return process;
}

}  // namespace

TEST(SecondCopyKillTest, KilledAnywhereLeavesTheWholeCopyOrNone) {
    TempFolder local;
    const QByteArray bytes = patternBytes(12 << 20, 9);
    local.write("source.bak", bytes);
    const QString copies = local.file("copies");
    ASSERT_TRUE(QDir().mkpath(copies));
    SshServer server;
    std::vector<KillRound> rounds{{"folder", copies, [] {}}};
    if (server.isRunning())
        rounds.push_back({"sftp", SftpTargetOn(server, copies).text,
                          [&] { EXPECT_TRUE(server.waitUntilNoConnections(10000)); }});
    else
        ADD_FAILURE() << "no SFTP rounds: " << server.whyNotRunning().toStdString();
    const SecondCopyAccess access = server.isRunning() ? SftpAccessOf(server) : SecondCopyAccess{};
    const quint32 firstDraw = QRandomGenerator::global()->generate();
    QRandomGenerator random(firstDraw);
    SCOPED_TRACE(QStringLiteral("first random draw %1").arg(firstDraw).toStdString());
    const QString name = "QV_Lodvik(2612140230).bak";

    for (const KillRound& round : rounds) {
        SCOPED_TRACE(round.label);
        int killed = 0;
        for (int run = 0; run < 15; ++run) {
            const std::unique_ptr<QProcess> put =
                StartPut(round.target, access, local.file("source.bak"), name);
            QThread::msleep(random.bounded(400));
            if (put->state() == QProcess::Running) {
                put->kill();
                ++killed;
            }
            put->waitForFinished(10000);
            round.settle();
            const QByteArray onDisk = readFileBytes(copies + '/' + name);
            const bool whole = QFileInfo::exists(copies + '/' + name) ? onDisk == bytes : true;
            EXPECT_TRUE(whole) << "run " << run << ": " << onDisk.size() << " bytes under the name";
        }
        // Most runs must have been cut short, or the test proves little.
        EXPECT_GE(killed, 5);
        const std::unique_ptr<QProcess> last =
            StartPut(round.target, access, local.file("source.bak"), name);
        ASSERT_TRUE(last->waitForFinished(60000));
        EXPECT_EQ(last->exitCode(), 0) << last->readAll().toStdString();
        EXPECT_TRUE(readFileBytes(copies + '/' + name) == bytes);
        EXPECT_EQ(NamesIn(copies), QStringList{name});
        round.settle();
        ASSERT_TRUE(DeleteSecondCopy(round.label == std::string("folder")
                                         ? FolderTarget(copies)
                                         : SftpTargetOn(server, copies),
                                     access, name)
                        .ok());
    }
}
