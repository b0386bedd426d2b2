// A name server that never answers: every page, the manifest's and a file's,
// ends at the connection bound with a reason that names the look-up, and
// closing the window does not wait for the system's resolver. The test runs
// its cases again inside network and mount namespaces of its own, where
// /etc/resolv.conf names a server on 127.0.0.1 that reads every query and
// answers none, with a resolver patient enough (30 s, five tries) that only
// the updater's own bound can end a page in time. No name is ever looked up
// outside that namespace.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <atomic>
#include <memory>
#include <thread>

#include "HttpDownload.h"
#include "NovarollWindow.h"
#include "PrivateNamespace.h"
#include "TempFolder.h"
#include "WindowRecord.h"

namespace {

// Only ever asked inside the namespace, of the silent server there.
const QString kSilentHost = QStringLiteral("updates.silent-name-server.test");
constexpr int kConnectBoundMs = 1500;
// What a page may take past its bound: the worker's next look at the clock.
constexpr qint64 kSlackMs = 1000;

const QString kLookUpTimedOut =
    QString::fromUtf8("找不到升级服务器：名称解析超时，请检查本机的DNS设置");

// The name server of 127.0.0.1:53 (UDP and TCP): takes every query, answers none.
class SilentNameServer {
  public:
    SilentNameServer() {
        FUdp = bound(SOCK_DGRAM);
        FTcp = bound(SOCK_STREAM);
        if (FTcp >= 0) ::listen(FTcp, 16);
        FThread = std::thread([this] {
            char query[4096];
            while (!FStop) {
                pollfd ready{FUdp, POLLIN, 0};
                if (::poll(&ready, 1, 50) > 0) (void)::recv(FUdp, query, sizeof query, 0);
            }
        });
    }
    ~SilentNameServer() {
        FStop = true;
        FThread.join();
        ::close(FUdp);
        ::close(FTcp);
    }
    bool listening() const { return FUdp >= 0 && FTcp >= 0; }

  private:
    static int bound(int type) {
        const int fd = ::socket(AF_INET, type, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(53);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int FUdp = -1;
    int FTcp = -1;
    std::atomic<bool> FStop{false};
    std::thread FThread;
};

PageFetchLimits pageLimits() {
    PageFetchLimits limits;
    limits.connectTimeoutMs = kConnectBoundMs;
    return limits;
}

DownloadLimits downloadLimits() {
    DownloadLimits limits;
    limits.connectBoundMs = kConnectBoundMs;
    return limits;
}

// The cases below run only inside the namespace the test at the end makes.
class SilentNameServerTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(FNameServer.listening()) << "port 53 is taken"; }
    SilentNameServer FNameServer;
    TempFolder FProgram;
};

TEST_F(SilentNameServerTest, DISABLED_ManifestPageEndsAtTheBoundNamingTheLookUp) {
    QElapsedTimer clock;
    clock.start();
    auto window = std::make_unique<NovarollWindow>(FProgram.folder(), kSilentHost, pageLimits(),
                                                   downloadLimits());
    WindowRecord record(*window);
    window->show();
    const auto shownFailure = [&] {
        for (const QString& status : record.statuses)
            if (status.contains(kLookUpTimedOut)) return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil(shownFailure, kConnectBoundMs + 10000))
        << record.statuses.join('\n').toStdString();
    EXPECT_LE(clock.elapsed(), kConnectBoundMs + kSlackMs);
    // libcurl's words follow the reason: "（Resolving timed out after 1500 milliseconds）".
    EXPECT_TRUE(record.statuses.first().startsWith(QString::fromUtf8("在线升级错误...") +
                                                   kLookUpTimedOut +
                                                   QString::fromUtf8("（Resolving timed out")))
        << record.statuses.first().toStdString();
    window->close();
    window.reset();
}

TEST_F(SilentNameServerTest, DISABLED_FilePageEndsAtTheBoundNamingTheLookUp) {
    HttpDownloader downloader(nullptr, downloadLimits());
    QElapsedTimer clock;
    clock.start();
    const DownloadOutcome result = downloader.HttpDownload(
        "http://" + kSilentHost + "/update/QV_Lodvik/a.dll", FProgram.file("a.dll"));
    EXPECT_LE(clock.elapsed(), kConnectBoundMs + kSlackMs);
    EXPECT_EQ(result.code(), DownloadCode::NameLookupTimedOut);
    EXPECT_EQ(DownloadFailureStatus("a.dll", result),
              QString::fromUtf8("a.dll下载失败：") + kLookUpTimedOut);
    EXPECT_TRUE(DownloadFailureLogText(result).contains("Resolving timed out"))
        << DownloadFailureLogText(result).toStdString();
}

TEST_F(SilentNameServerTest, DISABLED_ClosingTheWindowDuringTheLookUpEndsWithinTheBound) {
    PageFetchLimits patient = pageLimits();
    patient.connectTimeoutMs = 3000;
    auto window =
        std::make_unique<NovarollWindow>(FProgram.folder(), kSilentHost, patient, downloadLimits());
    WindowRecord record(*window);
    window->show();
    // The manifest's look-up is under way.
    processEventsUntil([] { return false; }, 300);
    QElapsedTimer clock;
    clock.start();
    window->close();
    window.reset();
    QCoreApplication::processEvents();
    EXPECT_LT(clock.elapsed(), patient.connectTimeoutMs);
    EXPECT_FALSE(record.done);
}

TEST(NameLookupTest, SilentNameServerEndsEveryPageWithinTheBound) {
    TempFolder resolver;
    resolver.write("resolv.conf", "nameserver 127.0.0.1\noptions timeout:30 attempts:5\n");
    // Looked up in the hosts file and then by DNS, whatever the machine's own order.
    resolver.write("nsswitch.conf", "hosts: files dns\n");
    const QString script = QStringLiteral(
        "mount --bind \"$1\" /etc/resolv.conf || exit 98\n"
        "mount --bind \"$2\" /etc/nsswitch.conf || exit 98\n"
        "exec \"$3\" --gtest_also_run_disabled_tests "
        "--gtest_filter='SilentNameServerTest.DISABLED_*'\n");
    QString refusal;
    const std::optional<QStringList> command =
        PrivateNamespaceCommand({.ownNetwork = true}, script,
                                {resolver.file("resolv.conf"), resolver.file("nsswitch.conf"),
                                 QCoreApplication::applicationFilePath()},
                                &refusal);
    if (!command)
        GTEST_SKIP() << "this machine refuses network and mount namespaces: "
                     << refusal.toStdString();

    QProcess inside;
    inside.setProcessChannelMode(QProcess::ForwardedChannels);
    inside.start(command->first(), command->mid(1));
    ASSERT_TRUE(inside.waitForFinished(120000)) << "the cases did not end";
    EXPECT_EQ(inside.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(inside.exitCode(), 0) << "a case failed inside the namespace (its output is above)";
}

}  // namespace
