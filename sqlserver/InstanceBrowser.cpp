/*
 * Finds the TCP port of a named instance by asking the browser service over UDP. AskServerBrowser
 * opens one connected non-blocking socket per address and sends the one-byte question to each
 * every kRepeatMs until the deadline. It hands each datagram that comes back to
 * InstanceInBrowserAnswer, which reads the instance list out of it.
 */
#include "InstanceBrowser.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace {

// The question for every instance the server has, and the head of the answer.
constexpr char kAllInstancesQuestion = 0x03;
constexpr char kAnswerHead = 0x05;
// How long one question waits before it is sent again.
constexpr int kRepeatMs = 1000;

}  // namespace

InstanceLookup InstanceInBrowserAnswer(const QByteArray& answer, const QString& instance) {
    InstanceLookup lookup;
    // Too short or with another head, the datagram counts as no answer (Silent).
    if (answer.size() < 3 || answer[0] != kAnswerHead) return lookup;
    // The body length comes low byte first: bytes 0x20 0x01 declare 288 bytes. mid stops at the
    // end of the datagram if the length claims more.
    const int declared = quint8(answer[1]) | quint8(answer[2]) << 8;
    // Each instance is "key;value;...;" pairs ended by an empty field (";;").
    const QString text = QString::fromLocal8Bit(answer.mid(3, declared));
    lookup.result = InstanceLookup::NotListed;
    // E.g. "InstanceName;SQLEXPRESS;tcp;1433;;" gives one record whose pairs yield name SQLEXPRESS
    // and tcp 1433, so the result is Port 1433.
    for (const QString& record : text.split(QStringLiteral(";;"), Qt::SkipEmptyParts)) {
        const QStringList fields = record.split(u';');
        QString name;
        QString tcp;
        bool tcpNamed = false;
        // Fields are read in pairs from the start; an odd last field is ignored.
        for (qsizetype i = 0; i + 1 < fields.size(); i += 2) {
            if (fields[i].compare(QStringLiteral("InstanceName"), Qt::CaseInsensitive) == 0)
                name = fields[i + 1];
            if (fields[i].compare(QStringLiteral("tcp"), Qt::CaseInsensitive) == 0) {
                tcp = fields[i + 1];
                tcpNamed = true;
            }
        }
        if (name.isEmpty()) continue;
        lookup.instances << name;
        if (name.compare(instance, Qt::CaseInsensitive) != 0) continue;
        bool number = false;
        const uint port = tcp.toUInt(&number);
        if (tcpNamed && number && port >= 1 && port <= 65535)
            return {InstanceLookup::Port, quint16(port), lookup.instances};
        // The instance is listed without a usable tcp value; later records are still read.
        lookup.result = InstanceLookup::WithoutTcp;
    }
    return lookup;
}

InstanceLookup AskServerBrowser(const QList<ResolvedAddress>& addresses, const QString& instance,
                                const QDeadlineTimer& deadline, quint16 browserPort) {
    struct Socket {
        int fd;
        ResolvedAddress to;
    };
    std::vector<Socket> sockets;
    const auto closeAll = [&] {
        for (const Socket& socket : sockets) ::close(socket.fd);
    };
    for (const ResolvedAddress& address : addresses) {
        const int fd = ::socket(address.family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        // Connected, so only the browser's own answer comes in, and a port
        // nobody listens on comes back as an error at once.
        const ResolvedAddress to = WithPort(address, browserPort);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0) {
            ::close(fd);
            continue;
        }
        sockets.push_back({fd, to});
    }
    InstanceLookup best;
    // With no socket open, nothing is sent and the result stays Silent.
    while (!sockets.empty() && deadline.remainingTime() != 0) {
        for (const Socket& socket : sockets) ::send(socket.fd, &kAllInstancesQuestion, 1, 0);
        QDeadlineTimer repeat(kRepeatMs);
        while (!sockets.empty() && repeat.remainingTime() != 0 && deadline.remainingTime() != 0) {
            std::vector<pollfd> waiting;
            for (const Socket& socket : sockets) waiting.push_back({socket.fd, POLLIN, 0});
            const int ready =
                ::poll(waiting.data(), waiting.size(),
                       int(std::min(repeat.remainingTime(), deadline.remainingTime())));
            if (ready < 0 && errno == EINTR) continue;
            // A timeout or a poll error ends this round, and the question is sent again.
            if (ready <= 0) break;
            // Walked from the end, so erasing a socket does not move the ones not yet looked at,
            // and waiting still matches sockets by index.
            for (std::size_t i = waiting.size(); i-- > 0;) {
                if (waiting[i].revents == 0) continue;
                char datagram[65536];
                const ssize_t got = ::recv(sockets[i].fd, datagram, sizeof datagram, 0);
                if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
                if (got > 0) {
                    const InstanceLookup lookup =
                        InstanceInBrowserAnswer(QByteArray(datagram, got), instance);
                    if (lookup.result == InstanceLookup::Port) {
                        closeAll();
                        return lookup;
                    }
                    // A later non-Silent answer replaces an earlier one; only a port ends the wait
                    // early.
                    if (lookup.result != InstanceLookup::Silent) best = lookup;
                }
                // Answered, or refused (nothing on the port there): no use
                // asking this address again.
                ::close(sockets[i].fd);
                sockets.erase(sockets.begin() + std::ptrdiff_t(i));
            }
        }
    }
    closeAll();
    return best;
}
