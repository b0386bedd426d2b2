#include "WebServers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "NginxServer.h"

namespace {

// A failed open is ignored and nothing is written.
void writeText(const QString& path, const QString& text) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(text.toUtf8());
}

// Started as root, Apache serves as an unprivileged user, which must be able
// to walk down to the served folder: temporary folders are made 0700.
void openToEveryone(const QString& root) {
    // Walks from root up through each parent folder and adds read and execute for group and others
    // (0055). It stops at "/", after the system temporary folder itself, or at the first folder
    // that stat cannot read. Example: /tmp/x/served goes from 0700 to 0755, then /tmp/x does the
    // same, then /tmp is changed and the loop ends.
    for (QString folder = QDir::cleanPath(root); folder != "/" && !folder.isEmpty();
         folder = QFileInfo(folder).path()) {
        struct stat info {};
        if (::stat(QFile::encodeName(folder).constData(), &info) != 0) break;
        ::chmod(QFile::encodeName(folder).constData(), info.st_mode | 0055);
        if (folder == QDir::tempPath()) break;
    }
}

}  // namespace

const char* WebServer::name(Kind kind) {
    switch (kind) {
        case Kind::Apache:
            return "Apache";
        case Kind::Lighttpd:
            return "Lighttpd";
        case Kind::PythonHttp:
            return "PythonHttp";
    }
    return "";
}

QStringList WebServer::commandFor(quint16 port, const QString& root) {
    const QString prefix = FPrefix.path();
    switch (FKind) {
        case Kind::Apache: {
            const QString modules = QStringLiteral("/usr/lib/apache2/modules/");
            // Apache runs one process with up to 16 threads, loads only the event MPM and
            // authz_core modules, and grants access to the document root. %1 serves as ServerRoot,
            // runtime folder, pid file and error log folder.
            QString config = QStringLiteral(
                                 "ServerRoot %1\nDefaultRuntimeDir %1\nPidFile %1/apache.pid\n"
                                 "Listen 127.0.0.1:%2\nServerName 127.0.0.1\n"
                                 "LoadModule mpm_event_module %3mod_mpm_event.so\n"
                                 "LoadModule authz_core_module %3mod_authz_core.so\n"
                                 "ErrorLog %1/error.log\nLogLevel warn\n"
                                 "StartServers 1\nServerLimit 1\nThreadsPerChild 16\n"
                                 "MaxRequestWorkers 16\nMinSpareThreads 1\nMaxSpareThreads 16\n"
                                 "DocumentRoot %4\n<Directory %4>\n  Require all granted\n"
                                 "</Directory>\n")
                                 .arg(prefix)
                                 .arg(port)
                                 .arg(modules, root);
            // Running as root, Apache switches to uid and gid 65534, given by number, so the path
            // to root is opened for that user first.
            if (::geteuid() == 0) {
                openToEveryone(root);
                config += QStringLiteral("User #65534\nGroup #65534\n");
            }
            writeText(prefix + "/apache.conf", config);
            return {"/usr/sbin/apache2", "-f", prefix + "/apache.conf", "-DFOREGROUND"};
        }
        case Kind::Lighttpd:
            writeText(prefix + "/lighttpd.conf",
                      QStringLiteral("server.document-root = \"%1\"\nserver.bind = \"127.0.0.1\"\n"
                                     "server.port = %2\nserver.errorlog = \"%3/error.log\"\n"
                                     // Its stat cache keeps a file's old size for a
                                     // moment after the file changes, and serves
                                     // that many bytes; the tests change files
                                     // within that moment.
                                     "server.stat-cache-engine = \"disable\"\n")
                          .arg(root)
                          .arg(port)
                          .arg(prefix));
            return {"/usr/sbin/lighttpd", "-D", "-f", prefix + "/lighttpd.conf"};
        case Kind::PythonHttp:
            // Python's server takes the port as its last argument and needs no configuration file.
            return {"python3",   "-m",          "http.server", "--bind",
                    "127.0.0.1", "--directory", root,          QString::number(port)};
    }
    return {};
}

WebServer::WebServer(Kind kind, const QString& root) : FKind(kind) {
    FProcess.setStandardOutputFile(QProcess::nullDevice());
    FPort = StartOnFreeLoopbackPort(FProcess, [&](quint16 port) { return commandFor(port, root); });
}

WebServer::~WebServer() {
    StopServerProcess(FProcess);
}
