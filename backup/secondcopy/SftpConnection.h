#pragma once

#include <curl/curl.h>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "CurlTransfer.h"
#include "SshHostKey.h"

// One libcurl handle for the SFTP calls of a put, list or delete. Its calls
// share one SSH connection, which libcurl keeps open between them, so the
// read-back after an upload needs no second handshake.
class SftpConnection {
  public:
    SftpConnection(const SecondCopyTarget& target, const SecondCopyAccess& access);
    SftpConnection(const SftpConnection&) = delete;
    SftpConnection& operator=(const SftpConnection&) = delete;

    // What must be there before any connection: the known_hosts file, the
    // private key. Done when both are.
    const Outcome& readiness() const { return FReadiness; }

    // A fresh call on the handle: the bounds, the login by key alone, the
    // host key check, and remotePath (absolute, on the server) as its URL.
    CURL* start(const QString& remotePath);
    // Called with the bytes moved so far (sent plus received) while the call
    // started last runs, at least once a second; returning false ends it.
    void watchBytes(std::function<bool(qint64 moved)> keepGoing) {
        FKeepGoing = std::move(keepGoing);
    }
    // Runs the call set up since start(); the Chinese reason when it fails.
    Outcome perform();
    // The Chinese reason of a failed perform() (the last code and words).
    QString failureText(CURLcode code) const;
    // Whether the last call got past the host key check (so the login and
    // transfers were tried).
    bool reachedServer() const { return FHostKey.verdict == SshHostKeySeen::Verdict::Known; }
    // libcurl's words of the last failure.
    QString errorWords() const { return QString::fromLocal8Bit(FError); }

    // Runs quote commands (see RemoteCommand) without a transfer; header
    // receives what they print (statvfs).
    Outcome runCommands(const QStringList& commands, QByteArray* header = nullptr);

    const SecondCopyTarget& target() const { return FTarget; }

  private:
    static int onProgress(void* connection, curl_off_t, curl_off_t downloaded, curl_off_t,
                          curl_off_t uploaded);

    const SecondCopyTarget& FTarget;
    const SecondCopyAccess& FAccess;
    Outcome FReadiness;
    QByteArray FPublicKey;
    CurlEasy FCurl;
    SshHostKeySeen FHostKey;
    SilenceWatch FSilence;
    std::function<bool(qint64 moved)> FKeepGoing;
    char FError[CURL_ERROR_SIZE] = {};
};

// A remote command line for libcurl's SFTP quote ("rm", "rename",
// "statvfs"), each path in double quotes with its quotes and backslashes
// escaped, so a folder with spaces stays one argument. ignoreFailure puts
// "*" first: the next commands run even when this one fails.
QString RemoteCommand(const QString& command, const QStringList& paths, bool ignoreFailure = false);

// A list of strings for libcurl, freed with it.
class CurlStringList {
  public:
    explicit CurlStringList(const QStringList& lines);
    ~CurlStringList();
    CurlStringList(const CurlStringList&) = delete;
    CurlStringList& operator=(const CurlStringList&) = delete;
    curl_slist* get() const { return FList; }

  private:
    curl_slist* FList = nullptr;
};
