#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QString>

#include "Outcome.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

// The SFTP server's host key, checked against the known_hosts file the way
// ssh(1) with StrictHostKeyChecking=yes does: only a key the file holds for
// that host and port is accepted, never an unknown one, so a server that
// pretends to be the backup's never receives the login or a backup.

// What the check saw, kept for the message when it refused.
struct SshHostKeySeen {
    enum class Verdict { NotAsked, Known, Missing, Changed };
    Verdict verdict = Verdict::NotAsked;
    QString keyType;      // "ssh-ed25519", ...
    QString fingerprint;  // "SHA256:" and the base64 digest, as ssh-keygen -l prints it
};

// "SHA256:" + the unpadded base64 of the SHA-256 of a raw public key blob.
QString SshFingerprint(const QByteArray& keyBlob);

// A known_hosts file that is not there is refused before any connection,
// with how to add the server's key to it.
Outcome CheckKnownHostsFile(const SecondCopyTarget& target, const SecondCopyAccess& access);

// Makes curl check the host key against access.knownHosts, recording in seen
// (which must outlive the transfer) what it found.
void CheckHostKeyOn(CURL* curl, const SecondCopyAccess& access, SshHostKeySeen* seen);

// Why the host key was refused, in Chinese with its fingerprint; empty when
// it was not. code and words are libcurl's: when known_hosts holds a key of
// another type for the server, libcurl asks the server for that type alone,
// and a server that has none ends the handshake before any key is shown.
QString HostKeyRefusalText(const SshHostKeySeen& seen, CURLcode code, const QString& words,
                           const SecondCopyTarget& target, const SecondCopyAccess& access);
