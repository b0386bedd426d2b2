#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// Debian's OpenSSH server on a free loopback port, with host and user keys of
// its own made by ssh-keygen, started by a test (or a benchmark) and stopped
// with it. It serves SFTP by its internal server and lets in the user running
// the test with the user key alone; its files are this machine's, so what a
// client wrote is read back from the local disk.
class SshServer {
  public:
    SshServer();
    ~SshServer();
    SshServer(const SshServer&) = delete;
    SshServer& operator=(const SshServer&) = delete;

    bool isRunning() const { return FPort != 0; }
    // Why it is not running, for a test to say.
    const QString& whyNotRunning() const { return FWhyNot; }
    quint16 port() const { return FPort; }
    // The login that the user key opens: the user running the test.
    QString user() const;
    // The private key the server lets in (its public half beside it, ".pub").
    QString userKey() const { return FFolder.filePath("user_key"); }
    // A known_hosts file that holds this server's host key, as
    // "ssh-keyscan -p PORT 127.0.0.1" writes it.
    QString knownHosts() const { return FFolder.filePath("known_hosts"); }
    // The host key's fingerprint as "ssh-keygen -l" prints it ("SHA256:...").
    QString hostKeyFingerprint() const;

    // A fresh key pair named name in the server's folder, which the server
    // does not let in; the private key's path. Empty on failure.
    QString makeKey(const QString& name, const QString& type = "ed25519") const;
    // A known_hosts file named name whose line for this server holds the
    // public key publicKeyFile instead of the real host key.
    QString knownHostsWith(const QString& name, const QString& publicKeyFile) const;
    QString folder() const { return FFolder.path(); }

    // Waits until no connection is being served (sshd has no child left):
    // what a killed client had sent is then on the disk. False when some
    // still are after milliseconds.
    bool waitUntilNoConnections(int milliseconds) const;
    // Sends signal to every process serving a connection now (SIGSTOP: a
    // server that falls silent in the middle of a transfer; SIGCONT after).
    void signalConnections(int signal) const;

  private:
    QTemporaryDir FFolder;
    QProcess FProcess;
    quint16 FPort = 0;
    QString FWhyNot;
};
