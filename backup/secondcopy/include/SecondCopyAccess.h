#pragma once

#include <QString>

#include "Outcome.h"

// What opens a second-copy target beyond its address, and how long any wait
// on it may last.
struct SecondCopyAccess {
    // SFTP: the private key the login uses (public key authentication only),
    // its public half (empty: the private key's path + ".pub" when there),
    // and the known_hosts file the server's host key must be found in.
    QString sshPrivateKey;
    QString sshPublicKey;
    QString knownHosts;
    // S3: the access key and its secret, from the credentials file.
    QString s3AccessKeyId;
    QString s3SecretAccessKey;
    // Name look-up, connect and handshake together.
    int connectSeconds = 20;
    // The longest time no byte may move in either direction.
    int silenceSeconds = 60;
};

// The S3 keys, kept in a file of their own beside MySet.ini, never in it.
struct S3Credentials {
    QString accessKeyId;
    QString secretAccessKey;
};

// programFolder (ending in "/") + "SecondCopyS3.ini".
QString S3CredentialsFilePath(const QString& programFolder);

// Reads "access_key_id=" and "secret_access_key=" lines. Refuses a file that
// another user owns or that its group or others may read, and says so.
Result<S3Credentials> ReadS3Credentials(const QString& path);

// Writes the file whole (a temporary renamed over it), mode 0600.
Outcome WriteS3Credentials(const QString& path, const S3Credentials& credentials);

// The SSH files of the user running the tool, as ssh(1) finds them:
// ~/.ssh/known_hosts, and the first of ~/.ssh/id_ed25519, id_ecdsa, id_rsa
// that exists. Settings that name other files replace these.
SecondCopyAccess DefaultSshAccess();
