#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Common web servers as an update server, each started by the test with a
// configuration of its own on a free loopback port and stopped with it, so a
// download meets their own answers to HEAD, ranges, If-Range and 416.
class WebServer {
  public:
    enum class Kind { Apache, Lighttpd, PythonHttp };

    // Serves root (a folder) at "/".
    WebServer(Kind kind, const QString& root);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    bool isRunning() const { return FPort != 0; }
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(FPort); }
    static const char* name(Kind kind);

  private:
    // The program and its arguments for a start on port.
    QStringList commandFor(quint16 port, const QString& root);

    Kind FKind;
    QTemporaryDir FPrefix;
    QProcess FProcess;
    quint16 FPort = 0;
};
