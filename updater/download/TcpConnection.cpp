/*
 * Wraps a POSIX TCP socket whose every wait is bounded by a deadline and cut short by the abort
 * signal. open resolves the name and tries each address in turn with a non-blocking connect, then
 * makes the socket blocking; sendAll and receive pass MSG_DONTWAIT and wait only through waitFor,
 * which polls the socket together with the abort signal's wake descriptor. RecvLine reads header
 * lines on top of receive, one byte at a time. The socket is attached to the abort signal from
 * open until close.
 */
#include "TcpConnection.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Milliseconds left before the deadline, rounded up and capped at maxMs, with a negative cap taken
// as 0: 1.2 ms left gives 2, and a cap of 1 turns the call into a test of whether any time is
// left.
int MillisecondsUntil(Deadline deadline, int maxMs) {
    const auto now = std::chrono::steady_clock::now();
    if (deadline <= now) return 0;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now).count();
    return static_cast<int>(std::min<long long>(left, std::max(maxMs, 0)));
}

namespace {

// Keeps the poll() timeout inside an int however far off the deadline lies.
constexpr int kMaxPollMs = 1 << 30;

bool setBlocking(int socket, bool blocking) {
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0) return false;
    const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
    return ::fcntl(socket, F_SETFL, wanted) == 0;
}

}  // namespace

TcpConnection::Ready TcpConnection::waitFor(short events, int timeoutMs) {
    // The deadline is fixed once, so a poll() interrupted by a signal resumes with only the time
    // that is left.
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (;;) {
        if (FAbort.fired()) return Ready::Aborted;
        pollfd watched[2] = {{FSocket, events, 0}, {FAbort.wakeDescriptor(), POLLIN, 0}};
        const int count = FAbort.wakeDescriptor() >= 0 ? 2 : 1;
        const int result = ::poll(watched, count, MillisecondsUntil(deadline, kMaxPollMs));
        if (result < 0) {
            if (errno == EINTR) continue;
            return Ready::Failed;
        }
        // The abort is checked before the socket, so an abort wins even when data is ready at the
        // same moment.
        if (count == 2 && watched[1].revents != 0) return Ready::Aborted;
        // An error or hang-up is reported as ready: the read or write that
        // follows says what it is.
        if (watched[0].revents != 0) return Ready::Yes;
        // Otherwise the loop polls again for as long as any time is left.
        if (result == 0 || MillisecondsUntil(deadline, 1) == 0) return Ready::TimedOut;
    }
}

bool TcpConnection::open(const HostAndPort& server, Deadline deadline) {
    close();
    if (FAbort.fired()) return false;
    addrinfo hints{};
    // AF_UNSPEC lets the lookup return IPv4 and IPv6 addresses alike; AI_NUMERICSERV takes the
    // port as a number with no service lookup.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* addresses = nullptr;
    const QByteArray port = QByteArray::number(server.port);
    if (::getaddrinfo(server.name.toUtf8().constData(), port.constData(), &hints, &addresses) != 0)
        return false;

    for (addrinfo* address = addresses; address != nullptr; address = address->ai_next) {
        // A non-blocking socket lets the connect be bounded by the deadline instead of the
        // system's own timeout.
        FSocket = ::socket(address->ai_family, address->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                           address->ai_protocol);
        if (FSocket < 0) continue;
        FAbort.attach(FSocket);
        bool connected = ::connect(FSocket, address->ai_addr, address->ai_addrlen) == 0;
        if (!connected && errno == EINPROGRESS &&
            waitFor(POLLOUT, MillisecondsUntil(deadline, kMaxPollMs)) == Ready::Yes) {
            int error = 0;
            socklen_t length = sizeof error;
            // A connect in progress that became writable may still have failed; SO_ERROR holds its
            // result.
            connected =
                ::getsockopt(FSocket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
        if (connected && setBlocking(FSocket, true) && !FAbort.fired()) break;
        close();
        // One deadline covers every address: once it has passed, or on abort, no further address
        // is tried.
        if (FAbort.fired() || MillisecondsUntil(deadline, 1) == 0) break;
    }
    ::freeaddrinfo(addresses);
    // Only a successful connect leaves the loop with a socket open, since each failure closes it
    // first.
    return FSocket >= 0;
}

void TcpConnection::close() {
    if (FSocket < 0) return;
    FAbort.detach(FSocket);
    ::close(FSocket);
    FSocket = -1;
    FEndOfStream = false;
}

bool TcpConnection::sendAll(QByteArrayView bytes, Deadline deadline) {
    while (!bytes.isEmpty()) {
        if (!isOpen()) return false;
        const ssize_t sent =
            ::send(FSocket, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            bytes = bytes.sliced(sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) &&
            waitFor(POLLOUT, MillisecondsUntil(deadline, kMaxPollMs)) == Ready::Yes)
            continue;
        // A send of nothing, a full buffer that stays full to the deadline, or any other error
        // ends the send.
        return false;
    }
    return true;
}

TcpConnection::Received TcpConnection::receive(char* buffer, qint64 size, int timeoutMs) {
    const Deadline deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    // While a body streams in, bytes are nearly always waiting already: read
    // first and wait only when nothing is there, which saves a poll() per
    // block.
    for (bool mustWait = false;; mustWait = true) {
        if (!isOpen()) return {FAbort.fired() ? Status::Aborted : Status::Closed};
        if (FAbort.fired()) return {Status::Aborted};
        if (mustWait) {
            switch (waitFor(POLLIN, MillisecondsUntil(deadline, kMaxPollMs))) {
                case Ready::Yes:
                    break;
                case Ready::TimedOut:
                    return {Status::TimedOut};
                case Ready::Aborted:
                    return {Status::Aborted};
                case Ready::Failed:
                    return {Status::Failed};
            }
        }
        const ssize_t count = ::recv(FSocket, buffer, static_cast<size_t>(size), MSG_DONTWAIT);
        if (count > 0) return {Status::Data, count};
        if (count == 0) {
            // The end of the stream: the server has closed its side (or an
            // abort shut the socket down).
            FEndOfStream = true;
            return {FAbort.fired() ? Status::Aborted : Status::Closed};
        }
        // Nothing to read yet: the next pass waits for it through waitFor.
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        return {Status::Failed};
    }
}

LineRead RecvLine(TcpConnection& connection, int timeoutMs, QByteArrayView terminator,
                  qsizetype maxLineBytes, Deadline deadline) {
    QByteArray text;
    while (connection.isOpen()) {
        // One byte per read, so nothing past the terminator is taken from the socket and the bytes
        // after the header block stay for the next reader.
        char byte = 0;
        // Each byte waits no longer than timeoutMs, nor past the deadline of the whole header
        // block.
        const int waitMs = MillisecondsUntil(deadline, timeoutMs);
        const TcpConnection::Received received = connection.receive(&byte, 1, waitMs);
        switch (received.status) {
            case TcpConnection::Status::Data:
                break;
            case TcpConnection::Status::TimedOut:
                return {LineRead::Status::TimedOut, {}};
            case TcpConnection::Status::Closed:
                return {LineRead::Status::Closed, {}};
            case TcpConnection::Status::Aborted:
                return {LineRead::Status::Aborted, {}};
            case TcpConnection::Status::Failed:
                return {LineRead::Status::Failed, {}};
        }
        text.append(byte);
        if (text.endsWith(terminator)) return {LineRead::Status::Line, text};
        // The terminator is tested first: with maxLineBytes 8192, a line whose 8192nd byte
        // completes the terminator is returned, and any other line reaching 8192 bytes is TooLong.
        if (text.size() >= maxLineBytes) return {LineRead::Status::TooLong, {}};
    }
    return {LineRead::Status::Closed, {}};
}
