/*
 * Parses a typed data source into host, instance and port, and asks the network directly whether
 * anything there takes a connection. ProbeServer resolves the host and tries each address through
 * tryConnect under one shared deadline, stopping at the first that accepts. The result tells a
 * name that does not resolve from a refusing port and from a silent machine.
 */
#include "ServerReach.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>

// The comma is split off first, so an instance sits to its left. "db\INST,1500" gives host db,
// instance INST and port 1500; "db\INST" gives port 0; "db,abc" or "db,70000" gives port 0; plain
// "db" keeps 1433.
DataSourceAddress ParseDataSource(const QString& server) {
    DataSourceAddress address;
    QString rest = server.trimmed();
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        bool number = false;
        const uint port = rest.mid(comma + 1).trimmed().toUInt(&number);
        address.port = number && port >= 1 && port <= 65535 ? quint16(port) : 0;
        rest = rest.left(comma);
    }
    const qsizetype backslash = rest.indexOf(u'\\');
    if (backslash >= 0) {
        address.instance = rest.mid(backslash + 1).trimmed();
        rest = rest.left(backslash);
        // A port given with the instance still holds; without one, only the
        // server's browser service knows the instance's port.
        if (comma < 0) address.port = 0;
    }
    address.host = rest.trimmed();
    return address;
}

namespace {

enum class Attempt { Connected, Refused, NoAnswer };

// A non-blocking socket makes connect return EINPROGRESS, so poll bounds the wait, and SO_ERROR
// then tells a refusal from success. Closer closes the socket on every return.
Attempt tryConnect(const addrinfo& target, int timeoutMs) {
    const int fd = ::socket(target.ai_family, target.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            target.ai_protocol);
    if (fd < 0) return Attempt::NoAnswer;
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::connect(fd, target.ai_addr, target.ai_addrlen) == 0) return Attempt::Connected;
    if (errno == ECONNREFUSED) return Attempt::Refused;
    if (errno != EINPROGRESS) return Attempt::NoAnswer;
    pollfd waiting{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = ::poll(&waiting, 1, timeoutMs);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return Attempt::NoAnswer;
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
    if (error == 0) return Attempt::Connected;
    return error == ECONNREFUSED ? Attempt::Refused : Attempt::NoAnswer;
}

}  // namespace

ServerReach ProbeServer(const DataSourceAddress& address, int timeoutMs) {
    if (address.host.isEmpty()) return ServerReach::NameNotFound;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const QByteArray host = address.host.toUtf8();
    // With port 0 the name is still resolved, against 1433, so a name that does not exist is told
    // apart from one that merely has no port to try.
    const int resolved = ::getaddrinfo(host.constData(),
                                       QByteArray::number(address.port ? address.port : 1433),
                                       &hints, &found);
    // A name the resolver cannot find, now or for good, is one the driver
    // cannot reach either.
    if (resolved != 0) return ServerReach::NameNotFound;
    struct Freer {
        addrinfo* list;
        ~Freer() { ::freeaddrinfo(list); }
    } freer{found};
    if (address.port == 0) return ServerReach::NotTried;

    QElapsedTimer clock;
    clock.start();
    bool anyRefused = false;
    bool anySilent = false;
    for (const addrinfo* target = found; target; target = target->ai_next) {
        // All addresses share timeoutMs: each attempt gets only what is left, and running out
        // counts as silence.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) {
            anySilent = true;
            break;
        }
        switch (tryConnect(*target, left)) {
            case Attempt::Connected:
                return ServerReach::Listening;
            case Attempt::Refused:
                anyRefused = true;
                break;
            case Attempt::NoAnswer:
                anySilent = true;
                break;
        }
    }
    // Refused needs every address tried to refuse. If one refuses and another times out, the
    // result is NoAnswer, and so it is for an empty list.
    if (anySilent || !anyRefused) return ServerReach::NoAnswer;
    return ServerReach::Refused;
}
