/*
 * Runs the scripted server on one background thread. The constructor binds a loopback socket to a
 * port the kernel picks and starts serve. serve accepts one connection at a time, reads and
 * records its request under FMutex, signals waiters, then plays the reply chosen by index. Every
 * poll also watches an eventfd, so the destructor's write to it wakes the thread wherever it
 * waits; the destructor then joins the thread before closing descriptors.
 */
#include "HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

HostileServer::HostileServer(std::vector<Reply> replies) : FReplies(std::move(replies)) {
    FStop = ::eventfd(0, EFD_CLOEXEC);
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    // If any step fails, the constructor returns with FPort still 0 and no thread, so isListening
    // is false and the destructor closes only what was opened.
    if (FStop < 0 || FListener < 0 ||
        ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(FListener, 8) != 0 ||
        ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    FPort = ntohs(address.sin_port);
    // Started last, after FPort is known; the thread uses this, so the destructor joins it before
    // any member goes.
    FThread = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
    if (FStop >= 0) {
        // Nothing ever reads the eventfd, so its count stays nonzero and every later poll sees it
        // too.
        const eventfd_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(FStop, &one, sizeof one);
    }
    if (FThread.joinable()) FThread.join();
    if (FListener >= 0) ::close(FListener);
    if (FStop >= 0) ::close(FStop);
}

std::vector<QByteArray> HostileServer::requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

bool HostileServer::waitForRequests(size_t count, int boundMs) const {
    std::unique_lock lock(FMutex);
    return FRequestCame.wait_for(lock, std::chrono::milliseconds(boundMs),
                                 [&] { return FRequests.size() >= count; });
}

void HostileServer::serve() {
    for (size_t index = 0;; ++index) {
        pollfd watched[2] = {{FListener, POLLIN, 0}, {FStop, POLLIN, 0}};
        // A timeout of -1 waits without limit; a poll error or a raised stop signal ends the
        // thread.
        if (::poll(watched, 2, -1) < 0 || watched[1].revents != 0) return;
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        const QByteArray request = readRequest(connection);
        {
            std::lock_guard lock(FMutex);
            FRequests.push_back(request);
        }
        FRequestCame.notify_all();
        if (index < FReplies.size()) answer(connection, FReplies[index]);
        ::close(connection);
    }
}

QByteArray HostileServer::readRequest(int connection) {
    QByteArray request;
    // One byte per recv, so reading stops right after the blank line and any body stays unread.
    // Each byte may wait 10 s; a timeout, a stop or a gone client returns what came so far, which
    // is still recorded.
    while (!request.contains("\r\n\r\n")) {
        bool timedOut = false;
        if (!waitWhileConnected(connection, 10000, &timedOut) || timedOut) break;
        char byte = 0;
        if (::recv(connection, &byte, 1, 0) != 1) break;
        request.append(byte);
    }
    return request;
}

bool HostileServer::waitWhileConnected(int connection, int timeoutMs, bool* timedOut) {
    pollfd watched[2] = {{connection, POLLIN, 0}, {FStop, POLLIN, 0}};
    const int result = ::poll(watched, 2, timeoutMs);
    *timedOut = result == 0;
    return result >= 0 && watched[1].revents == 0;
}

void HostileServer::answer(int connection, const Reply& reply) {
    for (const Step& step : reply) {
        switch (step.kind) {
            case Step::Kind::Send:
                for (qsizetype sent = 0; sent < step.bytes.size();) {
                    const ssize_t count = ::send(connection, step.bytes.constData() + sent,
                                                 step.bytes.size() - sent, MSG_NOSIGNAL);
                    if (count <= 0) return;
                    sent += count;
                }
                break;
            case Step::Kind::Trickle:
                for (char byte : step.bytes) {
                    if (::send(connection, &byte, 1, MSG_NOSIGNAL) != 1) return;
                    bool timedOut = false;
                    if (!waitWhileConnected(connection, step.intervalMs, &timedOut)) return;
                    // Anything the client sends now is not expected: it has gone.
                    if (!timedOut) return;
                }
                break;
            case Step::Kind::Hold:
                // Wakes every second and discards what the client sends. It returns only when the
                // client leaves or the server stops, so steps after a hold never run.
                for (;;) {
                    bool timedOut = false;
                    if (!waitWhileConnected(connection, 1000, &timedOut)) return;
                    char byte = 0;
                    if (!timedOut && ::recv(connection, &byte, 1, 0) <= 0) return;
                }
        }
    }
}
