#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTcpServer>
#include <csignal>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "NginxServer.h"
#include "PatternBytes.h"
#include "QtPrinters.h"
#include "SecondCopySides.h"
#include "SecondCopyStore.h"
#include "SmallDisk.h"
#include "TempFolder.h"

// What only an SFTP target meets, against a real OpenSSH server on
// loopback: a host key it must not trust, a key the server refuses, nothing
// listening, a full disk on the server, a server that never speaks. Each
// says its cause in Chinese, and none leaves a copy or a temporary.

namespace {

class SftpCopyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        FCopies = FLocal.file("copies");
        ASSERT_TRUE(QDir().mkpath(FCopies));
        FLocal.write("source.bak", patternBytes(3 << 20));
        if (!FServer.isRunning()) GTEST_SKIP() << FServer.whyNotRunning().toStdString();
    }
    Result<SecondCopyPlaced> put(const SecondCopyAccess& access, const QString& folder) const {
        return PutSecondCopy(SftpTargetOn(FServer, folder), access, FLocal.file("source.bak"),
                             "g.bak", {});
    }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(FServer.port()); }

    TempFolder FLocal;
    QString FCopies;
    SshServer FServer;
};

// libcurl 7.88 gives a stalled SSH connection one second to close and then
// drops it without freeing its libssh2 session and buffers: a leak inside the
// library, which the sanitizer run's leak check must not lay at the door of
// the code that only ended the transfer.
class LibraryLeaksUncounted {
  public:
#if defined(__SANITIZE_ADDRESS__)
    LibraryLeaksUncounted() {
        __lsan_disable();
    }
    ~LibraryLeaksUncounted() {
        __lsan_enable();
    }
#endif
};

}  // namespace

// The host key is trusted only as known_hosts holds it: an unknown one and a
// changed one are refused with the key's fingerprint, a key of another type
// than the one recorded as such, a missing file with the command that adds
// the key; nothing reaches the server.
TEST_F(SftpCopyTest, HostKeyNotKnownAsItIsIsRefused) {
    const QString otherKey = FServer.makeKey("other_host_key");
    const QString otherTypeKey = FServer.makeKey("rsa_host_key", "rsa");
    ASSERT_FALSE(otherKey.isEmpty());
    ASSERT_FALSE(otherTypeKey.isEmpty());
    writeFileBytes(FLocal.file("empty_known_hosts"), "");
    const struct {
        const char* label;
        QString knownHosts;
        QString reason;
    } cases[] = {
        {"unknown", FLocal.file("empty_known_hosts"),
         "服务器 " + server() + " 的主机密钥未知：known_hosts 文件 " +
             FLocal.file("empty_known_hosts") + " 中没有它（ssh-ed25519 " +
             FServer.hostKeyFingerprint() +
             "）。请向服务器管理员核对这个指纹后，用 ssh-keyscan -p " +
             QString::number(FServer.port()) + " 127.0.0.1 >> " + FLocal.file("empty_known_hosts") +
             " 加入"},
        {"changed", FServer.knownHostsWith("changed_known_hosts", otherKey + ".pub"),
         "服务器 " + server() + " 的主机密钥与 known_hosts 文件 " + FServer.folder() +
             "/changed_known_hosts 中记录的不同（服务器出示 ssh-ed25519 " +
             FServer.hostKeyFingerprint() +
             "）：可能有人冒充该服务器，也可能服务器换了密钥；核对指纹前不会连接"},
        {"changed type", FServer.knownHostsWith("rsa_known_hosts", otherTypeKey + ".pub"),
         "无法与服务器 " + server() + " 建立 SSH 连接：服务器没有 known_hosts 文件 " +
             FServer.folder() +
             "/rsa_known_hosts "
             "中为它记录的那种主机密钥（服务器可能换了密钥，也可能有人冒充该服务器），"
             "或双方没有共同的加密方式；核对服务器的指纹后再更新 " +
             FServer.folder() + "/rsa_known_hosts"},
        {"missing file", FLocal.file("no_known_hosts"),
         "无法读取 known_hosts 文件 " + FLocal.file("no_known_hosts") +
             "（文件或文件夹不存在），无法核对服务器 " + server() +
             " 的主机密钥；请先核对服务器的指纹，再用 ssh-keyscan -p " +
             QString::number(FServer.port()) + " 127.0.0.1 >> " + FLocal.file("no_known_hosts") +
             " 加入"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SecondCopyAccess access = SftpAccessOf(FServer);
        access.knownHosts = c.knownHosts;
        EXPECT_EQ(put(access, FCopies).reason(), c.reason);
        EXPECT_EQ(ListSecondCopies(SftpTargetOn(FServer, FCopies), access).reason(), c.reason);
        EXPECT_TRUE(NamesIn(FCopies).isEmpty());
    }
    // The empty known_hosts was not filled in behind the user's back.
    EXPECT_EQ(FLocal.read("empty_known_hosts"), "");
}

// A key the server does not let in, or one that is not there, is said as
// such rather than as a broken connection; a key without its public half
// beside it logs in.
TEST_F(SftpCopyTest, UserKeyLogsInOrItsRefusalIsSaid) {
    SecondCopyAccess stranger = SftpAccessOf(FServer);
    stranger.sshPrivateKey = FServer.makeKey("stranger_key");
    EXPECT_EQ(put(stranger, FCopies).reason(),
              "登录被拒绝：服务器 " + server() + " 不接受用户 " + FServer.user() + " 的密钥 " +
                  stranger.sshPrivateKey +
                  "（请把对应的公钥加入服务器上该用户的 authorized_keys）");
    // The public half is not needed: libssh2 takes it from the private key.
    SecondCopyAccess withoutPublicHalf = SftpAccessOf(FServer);
    ASSERT_TRUE(QFile::rename(FServer.userKey() + ".pub", FLocal.file("moved.pub")));
    const Result<SecondCopyPlaced> placed = put(withoutPublicHalf, FCopies);
    EXPECT_TRUE(placed.ok()) << placed.reason().toStdString();
    ASSERT_TRUE(DeleteSecondCopy(SftpTargetOn(FServer, FCopies), withoutPublicHalf, "g.bak").ok());

    SecondCopyAccess keyless = SftpAccessOf(FServer);
    keyless.sshPrivateKey = FLocal.file("no_key");
    EXPECT_EQ(put(keyless, FCopies).reason(),
              "无法读取 SSH 私钥 " + keyless.sshPrivateKey + "：文件或文件夹不存在");
    EXPECT_TRUE(NamesIn(FCopies).isEmpty());
}

TEST_F(SftpCopyTest, NothingListeningIsSaid) {
    const quint16 closed = freeLoopbackPort();
    SecondCopyTarget target = SftpTargetOn(FServer, FCopies);
    target.port = closed;
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, SftpAccessOf(FServer), FLocal.file("source.bak"), "g.bak", {});
    EXPECT_EQ(placed.reason(),
              QStringLiteral("无法连接 127.0.0.1:%1（连接被拒绝或不可达）").arg(closed));
}

// A peer that takes the connection and never says a word: the wait ends
// within the connect bound (the handshake is part of it), with a timeout.
TEST_F(SftpCopyTest, SilentServerTimesOutWithinTheBound) {
    QTcpServer silent;  // never accepts: the kernel completes the connection and nothing answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    SecondCopyTarget target = SftpTargetOn(FServer, FCopies);
    target.port = silent.serverPort();
    SecondCopyAccess access = SftpAccessOf(FServer);
    access.connectSeconds = 2;
    access.silenceSeconds = 2;
    QElapsedTimer clock;
    clock.start();
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, FLocal.file("source.bak"), "g.bak", {});
    EXPECT_LT(clock.elapsed(), (access.connectSeconds + access.silenceSeconds) * 1000 + 1500);
    EXPECT_EQ(placed.reason(),
              QStringLiteral("连接 127.0.0.1:%1 超时（2 秒内没有响应）").arg(target.port));
}

// A server that falls silent in the middle of the upload: the transfer ends
// after the silence bound, says so, and the temporary is removed on a fresh
// connection.
TEST_F(SftpCopyTest, ServerSilentMidTransferTimesOutAfterTheSilenceBound) {
    FLocal.write("big.bak", patternBytes(64 << 20, 7));
    SecondCopyAccess access = SftpAccessOf(FServer);
    access.silenceSeconds = 2;
    bool paused = false;
    // Bytes still fill the sockets' buffers for a while after the pause, so
    // the silence starts at the last byte that moved, not at the pause.
    qint64 lastDone = 0;
    QElapsedTimer sinceSilent;
    const SecondCopyProgress pauseOnFirstBytes = [&](qint64 done, qint64) {
        if (done != lastDone) {
            lastDone = done;
            sinceSilent.start();
        }
        if (done == 0 || paused) return;
        paused = true;
        FServer.signalConnections(SIGSTOP);
    };
    const SecondCopyTarget target = SftpTargetOn(FServer, FCopies);
    const Result<SecondCopyPlaced> placed = [&] {
        [[maybe_unused]] const LibraryLeaksUncounted stalledConnectionDropped;
        return PutSecondCopy(target, access, FLocal.file("big.bak"), "g.bak", {},
                             pauseOnFirstBytes);
    }();
    const qint64 waited = sinceSilent.elapsed();
    FServer.signalConnections(SIGCONT);
    ASSERT_TRUE(paused);
    EXPECT_EQ(placed.reason(), "与 " + server() + " 的传输超时（2 秒内没有数据往来）");
    // The silence is looked at when libcurl calls back, about once a second,
    // and the temporary is then removed over a fresh connection (a whole SSH
    // handshake, a second or more on a busy machine). libcurl's own low-speed
    // check, which averages over five seconds, would end it well after this.
    EXPECT_GE(waited, access.silenceSeconds * 1000);
    EXPECT_LT(waited, (access.silenceSeconds + 3) * 1000);
    EXPECT_TRUE(FServer.waitUntilNoConnections(10000));
    EXPECT_TRUE(NamesIn(FCopies).isEmpty()) << NamesIn(FCopies).join(' ').toStdString();
}

// The server's disk fills in the middle: said as a full disk, and neither
// the copy nor its temporary stays on the server.
TEST_F(SftpCopyTest, FullServerDiskSaysSoAndLeavesNothing) {
    const SmallDisk disk(FLocal.file("small"), 1 << 20);
    if (!disk.isMounted()) GTEST_SKIP() << disk.whyNot().toStdString();
    const SecondCopyTarget target = SftpTargetOn(FServer, disk.folder());
    const Result<SecondCopyPlaced> placed = put(SftpAccessOf(FServer), disk.folder());
    EXPECT_TRUE(placed.reason().startsWith("第二份备份位置 " + target.text + " 磁盘已满"))
        << placed.reason().toStdString();
    EXPECT_TRUE(NamesIn(disk.folder()).isEmpty()) << NamesIn(disk.folder()).join(' ').toStdString();
}

TEST_F(SftpCopyTest, MissingServerFolderIsSaid) {
    const QString missing = FLocal.file("nowhere");
    const SecondCopyTarget target = SftpTargetOn(FServer, missing);
    EXPECT_EQ(put(SftpAccessOf(FServer), missing).reason(),
              server() + " 上没有所需的文件或文件夹（第二份备份位置 " + target.text + "）");
    EXPECT_FALSE(QFileInfo::exists(missing));
}
