// The whole-page GET the manifest and the date text come through: the request
// the server receives, and every way a request ends without a page.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QThread>
#include <atomic>
#include <thread>

#include "NginxServer.h"
#include "PageBody.h"
#include "PageFetch.h"
#include "TempFolder.h"
#include "UpdaterTestSupport.h"

namespace {

// A server on a loopback port that takes one connection, keeps the request it
// received and answers with fixed bytes, or not at all.
class OneAnswerServer {
  public:
    // Binding port 0 lets the system pick a free loopback port, and getsockname reads back which
    // one. Parallel tests therefore never share a fixed port.
    explicit OneAnswerServer(QByteArray answer, bool silent = false)
        : FAnswer(std::move(answer)), FSilent(silent) {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(FListener, 4);
        socklen_t length = sizeof address;
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length);
        FPort = ntohs(address.sin_port);
        // The thread starts only after the socket is listening and FPort is set, so host() is
        // right before any client connects.
        FThread = std::thread([this] { serve(); });
    }
    // FStop ends serve's polling within about 20 ms. The join comes before close so the thread
    // never polls a closed listener.
    ~OneAnswerServer() {
        FStop = true;
        FThread.join();
        ::close(FListener);
    }

    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    // FReceived is stored only after FRequest is complete. Loading it first orders the read after
    // the thread's writes, so request() never sees half a request.
    bool hasRequest() const { return FReceived.load(); }
    // The request as received; empty until hasRequest().
    QByteArray request() const { return FReceived.load() ? FRequest : QByteArray(); }

  private:
    // Polls in 20 ms slices so a stop is seen between waits. It returns false only once FStop is
    // set.
    bool waitReadable(int fd) {
        while (!FStop) {
            pollfd ready{fd, POLLIN, 0};
            if (::poll(&ready, 1, 20) > 0) return true;
        }
        return false;
    }
    // Accepts exactly one connection and reads up to the blank line that ends the headers, the
    // peer's close or a stop; a request body is never read.
    void serve() {
        if (!waitReadable(FListener)) return;
        const int connection = ::accept(FListener, nullptr, nullptr);
        char buffer[4096];
        while (!FRequest.contains("\r\n\r\n") && waitReadable(connection)) {
            const ssize_t got = ::read(connection, buffer, sizeof buffer);
            if (got <= 0) break;
            FRequest.append(buffer, got);
        }
        FReceived = true;
        // MSG_NOSIGNAL turns a write to a client that already left into an error, instead of a
        // SIGPIPE that would end the whole test process.
        if (!FSilent) ::send(connection, FAnswer.constData(), size_t(FAnswer.size()), MSG_NOSIGNAL);
        // Silent: hold the connection open without a byte until the test ends.
        while (FSilent && waitReadable(connection) &&
               ::read(connection, buffer, sizeof buffer) > 0) {
        }
        ::close(connection);
    }

    QByteArray FAnswer;
    bool FSilent;
    int FListener = -1;
    quint16 FPort = 0;
    std::atomic<bool> FStop{false};
    QByteArray FRequest;
    std::atomic<bool> FReceived{false};
    std::thread FThread;
};

TEST(PageFetchTest, AsksWithTheHeadersTheUpdateServerKnowsAndReturnsTheBody) {
    // "[a.dll]\r\nX=" is 7 + 2 + 2 = 11 bytes, matching Content-Length, and "Connection: close"
    // ends the exchange after it.
    OneAnswerServer server(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 11\r\nConnection: "
        "close\r\n\r\n"
        "[a.dll]\r\nX=");
    HttpPageClient client;
    EXPECT_EQ(
        BodyOrReason(client.get("http://" + server.host() + "/update/QV_Lodvik/QV_Lodvik.htm")),
        QByteArray("[a.dll]\r\nX="));
    const QByteArray request = server.request();
    EXPECT_TRUE(request.startsWith("GET /update/QV_Lodvik/QV_Lodvik.htm HTTP/1.1\r\n"))
        << request.constData();
    EXPECT_TRUE(request.contains("\r\nHost: " + server.host().toUtf8() + "\r\n"));
    EXPECT_TRUE(request.contains("\r\nAccept: text/html, */*\r\n"));
    EXPECT_TRUE(request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"));
    EXPECT_TRUE(request.contains("\r\nContent-Type: text/html\r\n"));
}

TEST(PageFetchTest, EndsWithAnErrorWhenThereIsNoPage) {
    TempFolder served;
    served.write("update/QV_Lodvik/Date.txt", "2024-06-19");
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    // A 404, a refused connection on a port with no listener, and a scheme other than HTTP each
    // end the request with no page.
    const QString cases[] = {
        "http://" + nginx.hostAndPort() + "/update/QV_Lodvik/missing.htm",  // 404
        QStringLiteral("http://127.0.0.1:%1/").arg(freeLoopbackPort()),     // nobody listens
        "ftp://" + nginx.hostAndPort() + "/update/QV_Lodvik/Date.txt",      // not HTTP
    };
    HttpPageClient client;
    for (const QString& url : cases) {
        SCOPED_TRACE(url.toStdString());
        EXPECT_FALSE(client.get(url).ok());
    }
    // The same client still fetches a page that is there.
    EXPECT_EQ(
        BodyOrReason(client.get("http://" + nginx.hostAndPort() + "/update/QV_Lodvik/Date.txt")),
        "2024-06-19");
}

// A plain http server that moved its folder keeps serving updates; one that
// sends a request round in a circle, or elsewhere over plain http, does not.
TEST(PageFetchTest, FollowsRedirectsOnTheSameServerAndNamesALoop) {
    TempFolder served;
    served.write("update/QV_Lodvik/Date.txt", "2024-06-19");
    TempFolder elsewhere;
    NginxServer other(elsewhere.path());
    ASSERT_TRUE(other.isRunning());
    // absolute_redirect off makes nginx send "/relative"-style Locations as written. /absolute
    // redirects once to /relative, which redirects again, so that case takes two hops.
    NginxServer nginx(
        served.path(),
        QStringLiteral("absolute_redirect off;\n"
                       "location = /relative { return 302 /update/QV_Lodvik/Date.txt; }\n"
                       "location = /absolute { return 301 http://$host:$server_port/relative; }\n"
                       "location = /loop-a { return 302 /loop-b; }\n"
                       "location = /loop-b { return 307 /loop-a; }\n"
                       "location = /away { return 302 http://%1/update/QV_Lodvik/Date.txt; }\n")
            .arg(other.hostAndPort()));
    ASSERT_TRUE(nginx.isRunning());
    const QString base = "http://" + nginx.hostAndPort();
    HttpPageClient client;

    EXPECT_EQ(BodyOrReason(client.get(base + "/relative")), "2024-06-19");
    EXPECT_EQ(BodyOrReason(client.get(base + "/absolute")), "2024-06-19");

    struct Refused {
        const char* path;
        DownloadCode outcome;
        const char* reason;
    };
    const Refused refusals[] = {
        {"/loop-a", DownloadCode::RedirectLoop, "升级服务器的转向形成了循环"},
        {"/away", DownloadCode::RedirectRefused, "升级服务器转向了不安全的地址"},
    };
    for (const Refused& refused : refusals) {
        SCOPED_TRACE(refused.path);
        const PageAnswer answer = client.get(base + refused.path);
        ASSERT_FALSE(answer.ok()) << "fetched";
        EXPECT_EQ(answer.outcome().code(), refused.outcome);
        EXPECT_EQ(answer.reason(), QString::fromUtf8(refused.reason));
    }
    // /away points at another server over plain http, and it is refused before any request reaches
    // that server.
    EXPECT_TRUE(other.requestLog().isEmpty());
    // loop-a and loop-b are each asked once; the client stops when an address comes round again,
    // without asking it a second time.
    EXPECT_EQ(nginx.requestLog().filter("/loop-").size(), 2);
}

TEST(PageFetchTest, ServerThatSaysNothingEndsTheRequestAtTheReadTimeOut) {
    // The silent server holds the connection without a byte, so only the 300 ms read time-out can
    // end the request.
    OneAnswerServer server({}, /*silent=*/true);
    PageFetchLimits limits;
    limits.readTimeoutMs = 300;
    HttpPageClient client(limits);
    EXPECT_FALSE(client.get("http://" + server.host() + "/update/QV_Lodvik/QV_Lodvik.htm").ok());
}

TEST(PageFetchTest, PageOverTheBoundIsRefused) {
    TempFolder served;
    // 200000 bytes against a bound of 100000, so the page is refused rather than read whole.
    served.write("big.htm", patternBytes(200000, 9));
    NginxServer nginx(served.path());
    ASSERT_TRUE(nginx.isRunning());
    PageFetchLimits limits;
    limits.maxBodyBytes = 100000;
    HttpPageClient client(limits);
    EXPECT_FALSE(client.get("http://" + nginx.hostAndPort() + "/big.htm").ok());
}

TEST(PageFetchTest, AbortFromAnotherThreadEndsTheRequestAndEveryLaterOne) {
    OneAnswerServer server({}, /*silent=*/true);
    HttpPageClient client;  // the read time-out alone would take 5 s
    std::atomic<bool> failed{false};
    std::thread worker([&] {
        failed = !client.get("http://" + server.host() + "/update/QV_Lodvik/QV_Lodvik.htm").ok();
    });
    while (!server.hasRequest()) QThread::msleep(10);
    client.abort();
    worker.join();
    EXPECT_TRUE(failed);
    // The abort stays in force: a new request on the same client fails too, without waiting for
    // the read time-out.
    EXPECT_FALSE(client.get("http://" + server.host() + "/").ok());
}

}  // namespace
