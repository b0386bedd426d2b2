#pragma once

#include <QString>

#include "Outcome.h"

// Where the second copy of every proven backup goes, away from this machine's
// disk: a folder (a mounted share), an SFTP server or an S3-compatible
// service. Read from DBBak/SecondCopy in MySet.ini (with SecondCopyEndpoint
// and SecondCopyRegion for S3); no secret is ever part of it.
struct SecondCopyTarget {
    enum class Kind { Folder, Sftp, S3 };
    Kind kind = Kind::Folder;
    // Folder: an absolute folder on this machine. Sftp: the folder on the
    // server, absolute ("/srv/backup/dormivo"). S3: the key prefix, empty or
    // ending in "/", never starting with one.
    QString path;
    QString user;     // Sftp: the login
    QString host;     // Sftp
    int port = 22;    // Sftp
    QString bucket;   // S3
    QString endpoint; // S3: "https://host[:port]" (or http:// for a service on this machine)
    QString region;   // S3: "us-east-1" when the settings name none
    // The target as the user wrote it, for every message.
    QString text;
};

// url: an absolute folder, "sftp://user@host[:port]/path" or
// "s3://bucket[/prefix]"; endpoint and region are read for s3 only, and an
// s3 target needs an endpoint. A failure says, in Chinese, what is wrong.
Result<SecondCopyTarget> ParseSecondCopyTarget(const QString& url, const QString& endpoint = {},
                                               const QString& region = {});
