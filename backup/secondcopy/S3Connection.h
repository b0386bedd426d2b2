#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>
#include <functional>

#include "CurlTransfer.h"
#include "Outcome.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

// One request to the S3 service, signed with AWS Signature V4.
struct S3Request {
    QByteArray method = "GET";
    QByteArray url;
    // Sent from memory, so that libcurl hashes it into the signature; the
    // same hash goes in x-amz-content-sha256, which the service checks it by.
    QByteArrayView body;
    // The body of a successful answer, piece by piece. Unset: the body is
    // kept in S3Answer::body.
    std::function<void(const char* bytes, qsizetype size)> onBody;
    // This request's bytes sent and received so far.
    std::function<void(qint64 sent, qint64 received)> onProgress;
    // Sent even after a cancel: it undoes what the cancelled work started.
    bool cleanUp = false;
};

// What the service answered: its status, and the body of a refusal (or of a
// success without onBody).
struct S3Answer {
    long status = 0;
    QByteArray body;
    QByteArray etag;  // the ETag header, quotes included, as the service wrote it

    bool succeeded() const { return status >= 200 && status < 300; }
};

// The requests of one operation over one libcurl handle, so that its
// connection is kept between them. Every request is held to the access's
// bounds and stops at the next callback once cancel is set.
class S3Connection {
  public:
    S3Connection(const SecondCopyTarget& target, const SecondCopyAccess& access,
                 const std::atomic_bool* cancel);
    S3Connection(const S3Connection&) = delete;
    S3Connection& operator=(const S3Connection&) = delete;

    // An answer, whatever its status; a failure only when none came (the
    // connection, a bound, a cancel), with its reason in Chinese.
    Result<S3Answer> perform(const S3Request& request);

    bool cancelled() const { return FCancel && FCancel->load(); }

  private:
    const SecondCopyTarget& FTarget;
    const SecondCopyAccess& FAccess;
    const std::atomic_bool* FCancel;
    CurlEasy FCurl;
};

// The SHA-256 of bytes as lower-case hex, as x-amz-content-sha256 carries it.
QByteArray Sha256Hex(QByteArrayView bytes);
