#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// An S3-compatible service on 127.0.0.1 at a port the system picks, started
// by the test and killed with it: the npm package tests/node pins, which
// checks AWS Signature V4 signatures (a wrong secret is SignatureDoesNotMatch,
// an unknown key InvalidAccessKeyId). It lacks AbortMultipartUpload and
// ListMultipartUploads, does not compare a body with its x-amz-content-sha256,
// and writes a completed multipart object in place under its key, so a look
// during the completion may see it growing.
class S3Server {
  public:
    // The one key pair the service knows.
    static constexpr char kAccessKeyId[] = "S3RVER";
    static constexpr char kSecretAccessKey[] = "S3RVER";
    static constexpr char kRegion[] = "us-east-1";

    // Keeps its buckets in dataFolder, or in a temporary folder of its own
    // when that is empty.
    explicit S3Server(const QString& dataFolder = {});
    ~S3Server();
    S3Server(const S3Server&) = delete;
    S3Server& operator=(const S3Server&) = delete;

    bool isRunning() const { return FPort != 0; }
    // Why it is not running.
    const QString& startFailure() const { return FStartFailure; }
    quint16 port() const { return FPort; }
    // "http://127.0.0.1:PORT"
    QString endpoint() const;

    // Made through the service's own API, a signed PUT /BUCKET by curl's
    // command line; false (and why on stderr) when refused.
    bool createBucket(const QString& bucket) const;
    // The object's bytes as curl's command line GETs them, signed; nothing
    // when the service has no such key (any other refusal fails the test).
    std::optional<QByteArray> object(const QString& bucket, const QString& key) const;

    // Stops the service where it is (SIGSTOP), as a server that hangs: its
    // connections stay open and nothing more is said on them. thaw() lets
    // it go on.
    void freeze();
    void thaw();

    // Ends the service at once, as a crash would.
    void kill();

  private:
    // curl's command line against the service, signed with the key pair;
    // the HTTP status, and the body in body.
    int curl(const QStringList& arguments, const QString& urlPath, QByteArray* body) const;

    QTemporaryDir FOwnData;
    QString FData;
    QProcess FProcess;
    quint16 FPort = 0;
    QString FStartFailure;
};
