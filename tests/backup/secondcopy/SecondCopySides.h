#pragma once

#include <QCryptographicHash>
#include <QDir>
#include <QString>
#include <QUrl>

#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"
#include "SshServer.h"

// The targets the tests put copies on. The SSH server runs on this machine,
// so an SFTP copy lands in a local folder too, which the test reads directly.

// The SFTP target of folder (absolute, may hold spaces) on server.
inline SecondCopyTarget SftpTargetOn(const SshServer& server, const QString& folder) {
    const QString url = QStringLiteral("sftp://%1@127.0.0.1:%2%3")
                            .arg(server.user())
                            .arg(server.port())
                            .arg(QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
    return ParseSecondCopyTarget(url).value();
}

inline SecondCopyTarget FolderTarget(const QString& folder) {
    return ParseSecondCopyTarget(folder).value();
}

// The server's user key and known_hosts, with waits short enough for a test.
inline SecondCopyAccess SftpAccessOf(const SshServer& server) {
    SecondCopyAccess access;
    access.sshPrivateKey = server.userKey();
    access.knownHosts = server.knownHosts();
    access.connectSeconds = 5;
    access.silenceSeconds = 10;
    return access;
}

inline QByteArray Sha256Of(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
}

// The names in folder, hidden ones included, sorted.
inline QStringList NamesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}
