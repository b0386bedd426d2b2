// A put of a second copy on S3 killed at random moments: whatever moment it
// dies at, the key holds the whole copy or nothing.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include "PatternBytes.h"
#include "S3Server.h"
#include "S3TestTargets.h"
#include "SecondCopyStore.h"
#include "TempFolder.h"

namespace {

constexpr int kKills = 12;
const QString kKilledCopyName = QStringLiteral("DB_20260401_0200.bak");
const QString kKey = QStringLiteral("nightly/") + kKilledCopyName;

void StartPut(QProcess& process, const S3Server& server, const QString& file) {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(S3_PUT_ONCE),
                  {QStringLiteral("s3://%1/nightly").arg(kTestBucket), server.endpoint(),
                   QString::fromLatin1(S3Server::kAccessKeyId),
                   QString::fromLatin1(S3Server::kSecretAccessKey), file, kKilledCopyName});
}

// What the key holds once the service has finished what it was sent: a
// completion it received goes on after the client died, writing the object
// in place, so the key is looked at until two looks a moment apart agree.
std::optional<QByteArray> SettledObject(const S3Server& server) {
    std::optional<QByteArray> before = server.object(kTestBucket, kKey);
    for (int look = 0; look < 50; ++look) {
        QThread::msleep(200);
        std::optional<QByteArray> now = server.object(kTestBucket, kKey);
        if (now == before) return now;
        before = std::move(now);
    }
    ADD_FAILURE() << "the object under the key kept changing";
    return before;
}

TEST(S3KilledPutTest, TheKeyHoldsTheWholeCopyOrNothingWhereverThePutWasKilled) {
    S3Server server;
    ASSERT_TRUE(server.isRunning()) << server.startFailure().toStdString();
    ASSERT_TRUE(server.createBucket(kTestBucket));
    TempFolder folder;
    // Three parts, the last one short.
    const QByteArray source = patternBytes(20 * kMiB + 4321, 3);
    folder.write(QStringLiteral("source.bak"), source);
    const QString file = folder.file(QStringLiteral("source.bak"));

    // How long a whole put takes here, so the kills fall across all of it.
    QElapsedTimer clock;
    clock.start();
    QProcess timed;
    StartPut(timed, server, file);
    ASSERT_TRUE(timed.waitForFinished(30000));
    ASSERT_EQ(timed.exitCode(), 0);
    const qint64 wholePutMs = clock.elapsed();

    int whole = 0;
    int nothing = 0;
    for (int kill = 0; kill < kKills; ++kill) {
        // Each round starts from an empty key, so what it holds is this round's.
        ASSERT_TRUE(
            DeleteSecondCopy(S3TargetAt(server.endpoint()), S3AccessWith(), kKilledCopyName).ok());
        QProcess put;
        StartPut(put, server, file);
        ASSERT_TRUE(put.waitForStarted(5000));
        QThread::msleep(QRandomGenerator::global()->bounded(int(wholePutMs) + 1));
        put.kill();
        put.waitForFinished(5000);
        const std::optional<QByteArray> stored = SettledObject(server);
        if (stored.has_value()) {
            EXPECT_TRUE(*stored == source) << "round " << kill << ": the key holds "
                                           << stored->size() << " bytes of another copy";
            ++whole;
        } else {
            ++nothing;
        }
    }
    std::printf("kills that left the whole copy: %d, nothing: %d\n", whole, nothing);

    QProcess last;
    StartPut(last, server, file);
    ASSERT_TRUE(last.waitForFinished(30000));
    EXPECT_EQ(last.exitCode(), 0);
    EXPECT_TRUE(server.object(kTestBucket, kKey) == source);
}

}  // namespace
