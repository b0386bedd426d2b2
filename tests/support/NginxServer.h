#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <functional>

// Debian's nginx serving a folder on a free loopback port, started by the test
// with a configuration of its own and stopped with it. Ranges, HEAD and 416
// answers are nginx's own.
class NginxServer {
  public:
    // Serves root (a folder) at "/". extraServerConfig goes into the server
    // block; listenOptions follow the address on its listen line ("ssl").
    explicit NginxServer(const QString& root, const QString& extraServerConfig = {},
                         const QString& listenOptions = {});
    ~NginxServer();
    NginxServer(const NginxServer&) = delete;
    NginxServer& operator=(const NginxServer&) = delete;

    bool isRunning() const { return FPort != 0; }
    quint16 port() const { return FPort; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    // The access log: one line per request, "$request $status $body_bytes_sent".
    QStringList requestLog() const;

  private:
    QTemporaryDir FPrefix;
    QProcess FProcess;
    quint16 FPort = 0;
};

// A loopback TCP port that was free a moment ago.
quint16 freeLoopbackPort();

// Starts a server process on a free loopback port: commandFor(port) gives the
// program and its arguments. Tries a few ports, since another test can take
// one between the probe and the server's bind, and waits until the port
// accepts. Returns the port, or 0 (process stopped) when none worked.
quint16 StartOnFreeLoopbackPort(QProcess& process,
                                const std::function<QStringList(quint16 port)>& commandFor);

// Ends a server process started above: politely first, then by force.
void StopServerProcess(QProcess& process);
