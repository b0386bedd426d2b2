// The second copy on S3 when it cannot be made: each cause said in Chinese,
// and nothing left under the key.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QElapsedTimer>

#include "NginxServer.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "S3Server.h"
#include "S3TestTargets.h"
#include "SecondCopyStore.h"
#include "SmallDisk.h"
#include "TempFolder.h"

namespace {

using ::testing::HasSubstr;

// One name for every refused put, so checks can look for exactly that key afterwards.
const QString kRefusedCopyName = QStringLiteral("DB_20260301_0200.bak");

// Converts a reason to std::string so gmock's HasSubstr can match it and print it on failure.
std::string Text(const QString& text) {
    return text.toStdString();
}

// A source file of size bytes in a folder of its own.
class SourceFile {
  public:
    // Members are built before the body runs, so FBytes already holds the pattern when it is
    // written into the folder.
    explicit SourceFile(qint64 size) : FBytes(patternBytes(size, 7)) {
        FFolder.write(QStringLiteral("source.bak"), FBytes);
    }
    QString path() const { return FFolder.file(QStringLiteral("source.bak")); }
    const QByteArray& bytes() const { return FBytes; }

  private:
    // The folder owns the file, so the file lives exactly as long as this object.
    TempFolder FFolder;
    QByteArray FBytes;
};

class S3RefusalsTest : public ::testing::Test {
  protected:
    // Every test here starts with the test bucket present. Missing-bucket cases point their target
    // at another bucket name instead.
    void SetUp() override {
        if (!FServer.isRunning()) GTEST_FAIL() << FServer.startFailure().toStdString();
        ASSERT_TRUE(FServer.createBucket(kTestBucket));
    }

    S3Server FServer;
};

// One refusal scenario. The credentials and bucket are given as UTF-8, and reasonHas is a part of
// the reason that all three operations must contain.
struct RefusalCase {
    const char* label;
    const char* keyId;
    const char* secret;
    const char* bucket;
    const char* reasonHas;
};

class S3RefusedPutTest : public S3RefusalsTest,
                         public ::testing::WithParamInterface<RefusalCase> {};

// The service's own refusal, with its code, for a put, a listing and a deletion alike.
TEST_P(S3RefusedPutTest, ReasonNamesTheCauseWithTheServicesCodeAndNothingIsStored) {
    const RefusalCase& refusal = GetParam();
    const SecondCopyTarget target =
        S3TargetAt(FServer.endpoint(), QString::fromUtf8(refusal.bucket));
    // The access is built from the case's credentials, so a wrong key or secret reaches the
    // service and is refused by its signature check.
    const SecondCopyAccess access =
        S3AccessWith(QString::fromUtf8(refusal.keyId), QString::fromUtf8(refusal.secret));
    const SourceFile source(9 * kMiB);

    // All three operations run before any assertion, so each is attempted even when an earlier one
    // has failed.
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, source.path(), kRefusedCopyName, {});
    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(target, access);
    const Outcome deleted = DeleteSecondCopy(target, access, kRefusedCopyName);

    ASSERT_FALSE(placed.ok());
    EXPECT_THAT(Text(placed.reason()), HasSubstr("第二份备份未能放到 s3://"));
    EXPECT_THAT(Text(placed.reason()), HasSubstr(refusal.reasonHas));
    ASSERT_FALSE(listed.ok());
    EXPECT_THAT(Text(listed.reason()), HasSubstr(refusal.reasonHas));
    ASSERT_FALSE(deleted.ok());
    EXPECT_THAT(Text(deleted.reason()), HasSubstr(refusal.reasonHas));
    // The key is checked in the test bucket itself, where valid credentials could have written it.
    EXPECT_FALSE(FServer.object(kTestBucket, target.path + kRefusedCopyName).has_value());
}

// The first case quotes the service's whole message. The other two stop at the code, so they hold
// whatever message the service gives.
INSTANTIATE_TEST_SUITE_P(
    Causes, S3RefusedPutTest,
    ::testing::Values(
        RefusalCase{"UnknownAccessKeyId", "NOSUCHKEY", "S3RVER", "dormivo-copies",
                    "S3 拒绝了凭据（HTTP 403，InvalidAccessKeyId：The AWS Access Key Id you "
                    "provided does not exist in our records.）：请检查 SecondCopyS3.ini 中的 "
                    "access_key_id 和 secret_access_key"},
        RefusalCase{"WrongSecret", "S3RVER", "not-the-secret", "dormivo-copies",
                    "S3 拒绝了凭据（HTTP 403，SignatureDoesNotMatch："},
        RefusalCase{"MissingBucket", "S3RVER", "S3RVER", "no-such-bucket",
                    "存储桶 no-such-bucket 不存在（HTTP 404，NoSuchBucket："}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) {
        return std::string(info.param.label);
    });

TEST_F(S3RefusalsTest, ACopyThatIsNotTheProvenBackupIsDeletedAndSaidSo) {
    const SecondCopyTarget target = S3TargetAt(FServer.endpoint());
    const SourceFile source(9 * kMiB + 3);
    // otherBytes is the digest of different bytes (pattern 8, where SourceFile uses 7), passed
    // where the put expects the source's digest.
    const QByteArray otherBytes =
        QCryptographicHash::hash(patternBytes(9 * kMiB + 3, 8), QCryptographicHash::Sha256);

    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, S3AccessWith(), source.path(), kRefusedCopyName, otherBytes);

    ASSERT_FALSE(placed.ok());
    // The readback matches the file but not the given digest, so the put must fail after writing.
    EXPECT_THAT(Text(placed.reason()), HasSubstr("第二份备份读回与原备份不一致"));
    // The reason shows the expected digest in hex.
    EXPECT_THAT(Text(placed.reason()), HasSubstr(otherBytes.toHex().toStdString()));
    // The reason must also say the unproven object was deleted, and the last check confirms it is
    // gone.
    EXPECT_THAT(Text(placed.reason()),
                HasSubstr("已删除 s3://dormivo-copies/nightly/" + Text(kRefusedCopyName)));
    EXPECT_FALSE(FServer.object(kTestBucket, target.path + kRefusedCopyName).has_value());
}

struct CancelCase {
    const char* label;
    // The progress (of twice the file's size) at which the window cancels.
    qint64 cancelAt;
};

// Cancelling is triggered by the progress the put itself reports, so the moment chosen follows the
// bytes actually moved.
class S3CancelTest : public S3RefusalsTest, public ::testing::WithParamInterface<CancelCase> {};

// Cancelled while the parts go, the upload is given up; cancelled while the
// complete copy is read back, the unproven copy is deleted.
TEST_P(S3CancelTest, ACancelStopsThePutAndLeavesNothingUnderTheKey) {
    const SecondCopyTarget target = S3TargetAt(FServer.endpoint());
    const SourceFile source(20 * kMiB);
    // The flag is passed by address and is set from the progress callback during the put.
    std::atomic_bool cancel = false;
    // The total is ignored; only the bytes done so far decide the moment.
    const SecondCopyProgress cancelWhenReached = [&](qint64 done, qint64) {
        if (done >= GetParam().cancelAt) cancel = true;
    };

    const Result<SecondCopyPlaced> placed = PutSecondCopy(
        target, S3AccessWith(), source.path(), kRefusedCopyName, {}, cancelWhenReached, &cancel);

    ASSERT_FALSE(placed.ok());
    EXPECT_THAT(Text(placed.reason()), HasSubstr("第二份备份已取消"));
    EXPECT_FALSE(FServer.object(kTestBucket, target.path + kRefusedCopyName).has_value());
}

// At 1 byte the cancel falls during the first part. At 20 MiB + 1 the whole file has already been
// sent, so the cancel comes only during readback.
INSTANTIATE_TEST_SUITE_P(Moments, S3CancelTest,
                         ::testing::Values(CancelCase{"WhileThePartsGo", 1},
                                           CancelCase{"WhileReadingBack", 20 * kMiB + 1}),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                             return std::string(info.param.label);
                         });

TEST_F(S3RefusalsTest, AServiceThatHangsMidUploadFailsItWithinTheSilenceBound) {
    const SecondCopyTarget target = S3TargetAt(FServer.endpoint());
    SecondCopyAccess access = S3AccessWith();
    // Two seconds with no data moving is enough to fail a transfer, which keeps the test short.
    access.silenceSeconds = 2;
    const SourceFile source(20 * kMiB);
    // The service stops answering once the second part is on its way.
    const SecondCopyProgress hangInThePart = [&](qint64 done, qint64) {
        // Once more than 9 MiB have gone, the first 8 MiB part is finished and the second is
        // underway, so the service freezes in the middle of an upload.
        if (done > 9 * kMiB) FServer.freeze();
    };
    QElapsedTimer clock;
    clock.start();

    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, source.path(), kRefusedCopyName, {}, hangInThePart);
    // The time is taken before thawing so that the measurement covers only the put.
    const qint64 elapsedMs = clock.elapsed();
    // The service is thawed so the following object check gets an answer.
    FServer.thaw();

    ASSERT_FALSE(placed.ok());
    EXPECT_THAT(Text(placed.reason()), HasSubstr("的传输超时（2 秒内没有数据往来）"));
    // The stalled part, then the abort, each waits out the bound once.
    EXPECT_LT(elapsedMs, 9000);
    EXPECT_FALSE(FServer.object(kTestBucket, target.path + kRefusedCopyName).has_value());
}

TEST_F(S3RefusalsTest, AFullDiskBehindTheServiceFailsThePutAndLeavesNothingUnderTheKey) {
    TempFolder folder;
    // A 2 MiB disk for the service's data: the first 8 MiB part does not fit.
    const SmallDisk small(folder.path(), 2 * kMiB);
    // When a small disk cannot be mounted here, the test is skipped rather than failed.
    if (!small.isMounted()) GTEST_SKIP() << Text(small.whyNot());
    // This service keeps its data in the small folder, not in the default place the fixture's
    // service uses.
    S3Server fullServer(small.folder());
    ASSERT_TRUE(fullServer.isRunning()) << Text(fullServer.startFailure());
    ASSERT_TRUE(fullServer.createBucket(kTestBucket));
    const SecondCopyTarget target = S3TargetAt(fullServer.endpoint());
    const SourceFile source(20 * kMiB);

    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, S3AccessWith(), source.path(), kRefusedCopyName, {});

    ASSERT_FALSE(placed.ok());
    // This service says a full disk only as its internal error; the reason
    // carries its status and its words.
    EXPECT_THAT(Text(placed.reason()), HasSubstr("S3 服务内部出错（HTTP 500，InternalError"));
    EXPECT_FALSE(fullServer.object(kTestBucket, target.path + kRefusedCopyName).has_value());
    // The extra service is stopped explicitly before its disk goes away with the test.
    fullServer.kill();
}

// A loopback port that takes connections into its queue and never answers.
class SilentPort {
  public:
    // Binds to loopback with port 0 so the system picks a free port; getsockname then reads the
    // chosen port back.
    SilentPort() : FSocket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(FSocket, 16);
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
    }
    // Closing the socket frees the port when the test ends.
    ~SilentPort() { ::close(FSocket); }
    quint16 port() const { return FPort; }

  private:
    int FSocket;
    quint16 FPort = 0;
};

TEST(S3UnreachableTest, NothingListeningIsSaidAsNoConnection) {
    // A port with nothing listening, so the connection is refused outright instead of timing out.
    const quint16 port = freeLoopbackPort();
    const SecondCopyTarget target = S3TargetAt(QStringLiteral("http://127.0.0.1:%1").arg(port));
    const SourceFile source(1000);

    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, S3AccessWith(), source.path(), kRefusedCopyName, {});
    const Result<QList<SecondCopyItem>> listed = ListSecondCopies(target, S3AccessWith());

    ASSERT_FALSE(placed.ok());
    // The reason gives the host and port and says the connection was refused or unreachable, the
    // same way for a put and for a listing.
    const std::string refused =
        "无法连接 127.0.0.1:" + std::to_string(port) + "（连接被拒绝或不可达）";
    EXPECT_THAT(Text(placed.reason()), HasSubstr(refused));
    ASSERT_FALSE(listed.ok());
    EXPECT_THAT(Text(listed.reason()), HasSubstr(refused));
}

TEST(S3UnreachableTest, AServerThatNeverAnswersFailsWithinTheSilenceBound) {
    const SilentPort silent;
    const SecondCopyTarget target =
        S3TargetAt(QStringLiteral("http://127.0.0.1:%1").arg(silent.port()));
    SecondCopyAccess access = S3AccessWith();
    // Connecting succeeds through the listen queue, so it is the 2-second silence bound that ends
    // the wait.
    access.connectSeconds = 2;
    access.silenceSeconds = 2;
    const SourceFile source(1000);
    QElapsedTimer clock;
    clock.start();

    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, source.path(), kRefusedCopyName, {});

    ASSERT_FALSE(placed.ok());
    // The reason reports a transfer timeout with the bound in seconds, not a refused connection.
    EXPECT_THAT(Text(placed.reason()), HasSubstr("的传输超时（2 秒内没有数据往来）"));
    // The put's first request waits out the bound; the abort after it is
    // never sent, since no upload was begun.
    EXPECT_LT(clock.elapsed(), 8000);
}

}  // namespace
