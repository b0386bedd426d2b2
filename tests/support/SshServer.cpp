/*
 * Makes host and user keys with ssh-keygen in a temporary folder and lets the user key in by
 * copying its public half to authorized_keys. It then starts sshd in the foreground on a loopback
 * port, writing sshd_config again for each port tried, and last writes known_hosts for the port it
 * got. A nonzero FPort marks success; every failure leaves it 0 and sets FWhyNot. The processes
 * serving connections are found as sshd's descendants in /proc, which waitUntilNoConnections polls
 * and signalConnections signals.
 */
#include "SshServer.h"

#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "NginxServer.h"

namespace {

const QString kSshd = QStringLiteral("/usr/sbin/sshd");

// Gives the program 30 seconds. On timeout it kills the process and returns false. Success needs a
// normal exit with code 0, and output is filled only when the program finished.
bool RunQuietly(const QString& program, const QStringList& arguments,
                QByteArray* output = nullptr) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished(5000);
        return false;
    }
    if (output) *output = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Returns empty bytes when the file cannot be opened, so a missing .pub file yields a known_hosts
// line without a key.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// True only when the file opened and every byte was written.
bool WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// The processes whose parent is parent ("/proc/PID/stat": the fourth field,
// after the command in parentheses), and theirs, and so on.
QList<qint64> Descendants(qint64 parent) {
    QList<qint64> found;
    const QStringList processes = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QFile stat("/proc/" + process + "/stat");
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        // The command in parentheses may itself hold spaces or ')', so the split starts two
        // characters past the last ')'. For example "123 (sshd: x) S 100 ..." gives ["S", "100",
        // ...], and fields[1] is the parent. Entries of /proc that are not processes, or processes
        // gone since the listing, have no readable stat and are skipped.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toLongLong() == parent) {
            found.append(process.toLongLong());
            // Recurses for grandchildren, and each call scans /proc again.
            found.append(Descendants(process.toLongLong()));
        }
    }
    return found;
}

QByteArray KnownHostsLine(quint16 port, const QByteArray& publicKey) {
    return "[127.0.0.1]:" + QByteArray::number(port) + ' ' + publicKey.trimmed() + '\n';
}

}  // namespace

SshServer::SshServer() {
    if (!QFileInfo(kSshd).isExecutable()) {
        FWhyNot = kSshd + " is not installed (openssh-server, scripts/install-deps.sh tests)";
        return;
    }
    // sshd's privilege separation needs its empty folder, which the package's
    // service would make at boot.
    ::mkdir("/run/sshd", 0755);
    const QString hostKey = makeKey("host_key");
    // The host key's path is kept for the config. For the user key, only success is checked.
    if (hostKey.isEmpty() || makeKey("user_key").isEmpty()) {
        FWhyNot = "ssh-keygen could not make the keys";
        return;
    }
    QFile::copy(FFolder.filePath("user_key.pub"), FFolder.filePath("authorized_keys"));
    // A test that dies (a sanitizer's abort) runs no destructor: sshd must
    // not outlive it, listening and holding the test's output open.
    FProcess.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    // The lambda gets a candidate port and returns the command. The config is rewritten for every
    // port tried, so the file always matches the port sshd is given.
    FPort = StartOnFreeLoopbackPort(FProcess, [&](quint16 port) {
        const QString config =
            QStringLiteral(
                "ListenAddress 127.0.0.1\nPort %1\nHostKey %2\n"
                "AuthorizedKeysFile %3\nPasswordAuthentication no\n"
                "KbdInteractiveAuthentication no\nUsePAM no\nStrictModes no\n"
                "PermitRootLogin prohibit-password\nPidFile %4\n"
                "Subsystem sftp internal-sftp\nLogLevel ERROR\n")
                .arg(port)
                .arg(hostKey, FFolder.filePath("authorized_keys"), FFolder.filePath("sshd.pid"));
        WriteAll(FFolder.filePath("sshd_config"), config.toUtf8());
        return QStringList{kSshd, "-D", "-e", "-f", FFolder.filePath("sshd_config")};
    });
    if (FPort == 0) {
        FWhyNot = "sshd did not start";
        return;
    }
    // Written only once the port is known, because the line carries it.
    WriteAll(knownHosts(), KnownHostsLine(FPort, ReadAll(FFolder.filePath("host_key.pub"))));
}

SshServer::~SshServer() {
    StopServerProcess(FProcess);
}

QString SshServer::user() const {
    // The login of the effective uid, or empty when it has no passwd entry.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Empty when ssh-keygen fails. Otherwise it takes the second space-separated field of the output.
QString SshServer::hostKeyFingerprint() const {
    QByteArray printed;
    if (!RunQuietly("ssh-keygen", {"-l", "-E", "sha256", "-f", FFolder.filePath("host_key.pub")},
                    &printed))
        return {};
    // "256 SHA256:... comment (ED25519)"
    return QString::fromLatin1(printed.split(' ').value(1));
}

// Removes both halves of any earlier pair of that name first, so the pair made now is new.
QString SshServer::makeKey(const QString& name, const QString& type) const {
    const QString path = FFolder.filePath(name);
    QFile::remove(path);
    QFile::remove(path + ".pub");
    if (!RunQuietly("ssh-keygen", {"-q", "-t", type, "-N", "", "-C", name, "-f", path})) return {};
    return path;
}

QString SshServer::knownHostsWith(const QString& name, const QString& publicKeyFile) const {
    const QString path = FFolder.filePath(name);
    WriteAll(path, KnownHostsLine(FPort, ReadAll(publicKeyFile)));
    return path;
}

// Returns true at once when sshd has no children. Otherwise it polls every 20 ms until none are
// left or the deadline passes.
bool SshServer::waitUntilNoConnections(int milliseconds) const {
    const QDeadlineTimer deadline(milliseconds);
    while (!Descendants(FProcess.processId()).isEmpty()) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

// Acts on a snapshot of the descendants taken now. Connections forked later are not signalled.
void SshServer::signalConnections(int signal) const {
    for (const qint64 process : Descendants(FProcess.processId())) ::kill(pid_t(process), signal);
}
