#include "ServerReach.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

DataSourceAddress ParseDataSource(const QString& server) {
    DataSourceAddress address;
    QString rest = server.trimmed();
    const qsizetype comma = rest.indexOf(u',');
    if (comma >= 0) {
        address.portText = rest.mid(comma + 1).trimmed();
        bool number = false;
        const uint port = address.portText.toUInt(&number);
        address.portNotNumber = !number || port < 1 || port > 65535;
        address.port = address.portNotNumber ? 0 : quint16(port);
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

// What the look-up thread and its waiter share; the last of the two frees it.
// answer is written once, before finished is set.
struct LookupState {
    std::atomic<bool> finished{false};
    NameLookup answer;
};

// How often the waiter looks whether the look-up has finished.
constexpr auto kLookupPoll = std::chrono::milliseconds(5);

void Resolve(const QByteArray& host, const std::shared_ptr<LookupState>& state) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    NameLookup answer;
    // A name the resolver cannot find, now or for good, is one the driver
    // cannot reach either.
    if (::getaddrinfo(host.constData(), nullptr, &hints, &found) == 0) {
        answer.result = NameLookup::Found;
        for (const addrinfo* entry = found; entry; entry = entry->ai_next) {
            ResolvedAddress address;
            std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
            address.length = entry->ai_addrlen;
            address.family = entry->ai_family;
            answer.addresses.append(address);
        }
        ::freeaddrinfo(found);
    }
    state->answer = answer;
    state->finished.store(true, std::memory_order_release);
}

}  // namespace

NameLookup LookUpName(const QString& host, const QDeadlineTimer& deadline) {
    if (host.trimmed().isEmpty()) return {};
    auto state = std::make_shared<LookupState>();
    std::thread(Resolve, host.trimmed().toUtf8(), state).detach();
    // Looked at now and then rather than waited on: a look-up answers in
    // milliseconds or not at all, and the deadline is what matters.
    while (!state->finished.load(std::memory_order_acquire)) {
        if (deadline.hasExpired()) return {NameLookup::Silent, {}};
        std::this_thread::sleep_for(kLookupPoll);
    }
    return state->answer;
}

ResolvedAddress WithPort(ResolvedAddress address, quint16 port) {
    if (address.family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&address.address)->sin_port = htons(port);
    else if (address.family == AF_INET6)
        reinterpret_cast<sockaddr_in6*>(&address.address)->sin6_port = htons(port);
    return address;
}

namespace {

enum class Attempt { Connected, Refused, NoAnswer };

// kept: where the connected socket goes; without it, it is closed at once.
Attempt TryConnect(const ResolvedAddress& target, int timeoutMs, int* kept = nullptr) {
    const int fd = ::socket(target.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Attempt::NoAnswer;
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{fd};
    const auto connected = [&] {
        if (kept) {
            *kept = fd;
            closer.fd = -1;
        }
        return Attempt::Connected;
    };
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target.address), target.length) == 0)
        return connected();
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
    if (error == 0) return connected();
    return error == ECONNREFUSED ? Attempt::Refused : Attempt::NoAnswer;
}

}  // namespace

ServerReach ProbeServer(const QList<ResolvedAddress>& addresses, quint16 port,
                        const QDeadlineTimer& deadline) {
    bool anyRefused = false;
    bool anySilent = false;
    for (const ResolvedAddress& address : addresses) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) {
            anySilent = true;
            break;
        }
        switch (TryConnect(WithPort(address, port), int(std::min<qint64>(left, 60000)))) {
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
    if (anySilent || !anyRefused) return ServerReach::NoAnswer;
    return ServerReach::Refused;
}

int ConnectToServer(const QList<ResolvedAddress>& addresses, quint16 port,
                    const QDeadlineTimer& deadline) {
    for (const ResolvedAddress& address : addresses) {
        const qint64 left = deadline.remainingTime();
        if (left == 0) break;
        int fd = -1;
        if (TryConnect(WithPort(address, port), int(std::min<qint64>(left, 60000)), &fd) ==
            Attempt::Connected)
            return fd;
    }
    return -1;
}
