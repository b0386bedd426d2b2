/*
 * Runs a private nginx on a loopback port for a test and stops it afterwards. The constructor
 * writes a configuration into a temporary prefix folder holding logs, pid and temp paths, then
 * hands the command to StartOnFreeLoopbackPort. That function probes for a free port, starts the
 * process, polls until the port accepts, and tries another port when the process ends early. The
 * destructor stops the process, and requestLog reads the access log the configuration defines.
 */
#include "NginxServer.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>

// The probe closes on return, so the port is free only at that moment. If listen fails, serverPort
// gives 0.
quint16 freeLoopbackPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

namespace {
// True once something listens on the port; each attempt waits up to 200 ms.
bool accepts(quint16 port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}
}  // namespace

quint16 StartOnFreeLoopbackPort(QProcess& process,
                                const std::function<QStringList(quint16 port)>& commandFor) {
    // The server's error output goes straight to the test's own error output.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freeLoopbackPort();
        QStringList command = commandFor(port);
        const QString program = command.takeFirst();
        process.start(program, command);
        // A process that cannot start ends every attempt with 0, since a different port would not
        // help.
        if (!process.waitForStarted(5000)) return 0;
        for (int wait = 0; wait < 200; ++wait) {
            if (accepts(port)) return port;
            // A server that ended at once found the port taken meanwhile: try another.
            if (process.waitForFinished(50)) break;
        }
        // Reached when the server exited or never accepted within 200 polls; it is stopped before
        // the next port is tried.
        StopServerProcess(process);
    }
    return 0;
}

void StopServerProcess(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.terminate();
    // terminate asks the process to end, and kill follows only if it is still running after five
    // seconds.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

NginxServer::NginxServer(const QString& root, const QString& extraServerConfig,
                         const QString& listenOptions) {
    // error_log and access_log point into logs, and nothing in the configuration creates that
    // folder.
    QDir(FPrefix.path()).mkpath("logs");
    // Called once per attempted port, rewriting nginx.conf with that port each time.
    FPort = StartOnFreeLoopbackPort(FProcess, [&](quint16 port) {
        // Each arg fills the lowest remaining placeholder: %1 prefix (every occurrence), %2 port,
        // then %3 root, %4 extra server config, %5 listen options. daemon off and master_process
        // off keep nginx as the single process that QProcess started and stops.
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
                                   "  server {\n    listen 127.0.0.1:%2 %5;\n    root %3;\n%4\n  }\n"
                                   "}\n")
                                   .arg(FPrefix.path())
                                   .arg(port)
                                   .arg(root, extraServerConfig, listenOptions);
        QFile file(FPrefix.filePath("nginx.conf"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(config.toUtf8());
        file.close();
        // -p makes the temporary folder nginx's prefix, and -c points to the configuration just
        // written.
        return QStringList{"/usr/sbin/nginx", "-p", FPrefix.path(), "-c",
                           FPrefix.filePath("nginx.conf")};
    });
}

NginxServer::~NginxServer() {
    StopServerProcess(FProcess);
}

// Returns an empty list until nginx has created the log, otherwise one entry per non-empty line,
// that is, per request.
QStringList NginxServer::requestLog() const {
    QFile file(FPrefix.filePath("logs/access.log"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}
