#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// A loopback HTTP server that misbehaves on purpose. Connection i is answered
// by reply i of its script: after reading the request up to its empty line,
// the server carries out the reply's steps in order, then closes the
// connection. Connections past the script are closed at once. Every request
// is kept as received, byte for byte.
class HostileServer {
  public:
    struct Step {
        enum class Kind { Send, Trickle, Hold };
        Kind kind;
        QByteArray bytes;
        int intervalMs = 0;
    };
    using Reply = std::vector<Step>;

    static Step send(QByteArray bytes) { return {Step::Kind::Send, std::move(bytes)}; }
    // One byte, then a pause of intervalMs, for every byte.
    static Step trickle(QByteArray bytes, int intervalMs) {
        return {Step::Kind::Trickle, std::move(bytes), intervalMs};
    }
    // Keeps the connection open and says nothing until the client leaves or
    // the server stops.
    static Step hold() { return {Step::Kind::Hold, {}}; }

    explicit HostileServer(std::vector<Reply> replies);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    bool isListening() const { return FPort != 0; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    std::vector<QByteArray> requests() const;
    // Waits, at most boundMs, until count requests have come in.
    bool waitForRequests(size_t count, int boundMs) const;

  private:
    void serve();
    void answer(int connection, const Reply& reply);
    QByteArray readRequest(int connection);
    // Waits for the connection to be readable or the server to stop; false
    // when the server stops or the client has gone.
    bool waitWhileConnected(int connection, int timeoutMs, bool* timedOut);

    std::vector<Reply> FReplies;
    int FListener = -1;
    int FStop = -1;
    quint16 FPort = 0;
    std::thread FThread;
    mutable std::mutex FMutex;
    mutable std::condition_variable FRequestCame;
    std::vector<QByteArray> FRequests;
};
