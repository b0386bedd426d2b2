#include "NginxServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {
bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}
}  // namespace

NginxServer::NginxServer(const QString& root, const QString& extraServerConfig) {
    QDir(prefix_.path()).mkpath("logs");
    for (int attempt = 0; attempt < 5 && port_ == 0; ++attempt) {
        const quint16 port = freeLoopbackPort();
        const QString config = QStringLiteral(
                                   "daemon off;\nmaster_process off;\nworker_processes 1;\n"
                                   "error_log %1/logs/error.log;\npid %1/nginx.pid;\n"
                                   "events { worker_connections 64; }\n"
                                   "http {\n"
                                   "  log_format requests '$request $status $body_bytes_sent';\n"
                                   "  access_log %1/logs/access.log requests;\n"
                                   "  client_body_temp_path %1/body; proxy_temp_path %1/proxy;\n"
                                   "  fastcgi_temp_path %1/fastcgi; uwsgi_temp_path %1/uwsgi; "
                                   "scgi_temp_path %1/scgi;\n"
                                   "  types { text/html htm html; text/plain txt ini; }\n"
                                   "  default_type application/octet-stream;\n"
                                   "  sendfile on;\n"
                                   "  server {\n    listen 127.0.0.1:%2;\n    root %3;\n%4\n  }\n"
                                   "}\n")
                                   .arg(prefix_.path())
                                   .arg(port)
                                   .arg(root, extraServerConfig);
        QFile file(prefix_.filePath("nginx.conf"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(config.toUtf8());
        file.close();
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start("/usr/sbin/nginx",
                       {"-p", prefix_.path(), "-c", prefix_.filePath("nginx.conf")});
        if (!process_.waitForStarted(5000)) return;
        for (int wait = 0; wait < 100; ++wait) {
            if (accepts(port)) {
                port_ = port;
                break;
            }
            // An nginx that ended at once found the port taken meanwhile: try another.
            if (process_.waitForFinished(50)) break;
        }
        if (port_ == 0) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

NginxServer::~NginxServer() {
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
}

QStringList NginxServer::requestLog() const {
    QFile file(prefix_.filePath("logs/access.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
