/*
 * Starts the Node S3 script as a child process on a data folder, reads the port it prints as its
 * first line on stdout, and then reaches it with signed curl command lines to create buckets and
 * read objects. The constructor either sets FPort or fills FStartFailure and returns early.
 * isRunning() reads FPort, and kill() sets it back to zero. freeze() and thaw() send SIGSTOP and
 * SIGCONT to the child only while it runs, and kill() sends SIGCONT before it kills.
 */
#include "S3Server.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QUrl>
#include <cstdio>

namespace {

// Node loads the service in a second or two; a slow machine under three
// parallel builds may take several.
constexpr int kStartBoundMs = 30000;
// This is curl's own --max-time. curl() waits five seconds longer than this for the process, so
// curl's limit fires first and its status output can still be read.
constexpr int kCurlBoundSeconds = 30;
// The SHA-256 of no bytes, which signs a request without a body.
constexpr char kEmptyBodySha256[] =
    "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

// The Node script under the folder that the compile-time DORMIVO_NODE_TEST_SERVERS names.
QString ServerScript() {
    return QStringLiteral(DORMIVO_NODE_TEST_SERVERS "/S3TestServer.js");
}

}  // namespace

// FOwnData is declared before FData, so it already exists when its path is taken here. Each early
// return below leaves FPort at 0, with FStartFailure saying why.
S3Server::S3Server(const QString& dataFolder)
    : FData(dataFolder.isEmpty() ? FOwnData.path() : dataFolder) {
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty()) {
        FStartFailure = QStringLiteral("node is not installed (scripts/install-deps.sh tests)");
        return;
    }
    // Checking for the package folder before spawning means a missing npm install is reported as
    // such, not as a port that never came.
    if (!QDir(QStringLiteral(DORMIVO_NODE_TEST_SERVERS "/node_modules/@20minutes/s3rver"))
             .exists()) {
        FStartFailure = QStringLiteral(
            "the npm test servers are not installed "
            "(scripts/install-deps.sh tests runs npm ci in tests/node)");
        return;
    }
    // Only stdout is read here, for the port line. The script's stderr goes straight to the test's
    // stderr.
    FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The service's continuation tokens are DES-encrypted, which OpenSSL 3
    // keeps in its legacy provider: without it every listing past one page
    // is an internal error.
    FProcess.start(node, {QStringLiteral("--openssl-legacy-provider"), ServerScript(), FData});
    // Reads until a newline arrives. The bound applies to each wait, not to the whole loop, and
    // the loop also stops when the process ends or stays silent that long.
    QByteArray line;
    while (!line.endsWith('\n') && FProcess.waitForReadyRead(kStartBoundMs))
        line += FProcess.readAllStandardOutput();
    bool number = false;
    // For example "41237\n" trims to 41237. Empty output or text makes number false, and 0 or
    // anything above 65535 is refused too.
    const int port = line.trimmed().toInt(&number);
    if (!number || port <= 0 || port > 65535) {
        FStartFailure = QStringLiteral("the S3 test service did not say its port: \"%1\"")
                            .arg(QString::fromUtf8(line));
        // Stops a process that printed something other than a port.
        kill();
        return;
    }
    FPort = quint16(port);
}

S3Server::~S3Server() {
    // Ends the child with this object, so the service does not outlive the test that made it.
    kill();
}

QString S3Server::endpoint() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(FPort);
}

void S3Server::freeze() {
    if (FProcess.state() == QProcess::Running) ::kill(pid_t(FProcess.processId()), SIGSTOP);
}

void S3Server::thaw() {
    if (FProcess.state() == QProcess::Running) ::kill(pid_t(FProcess.processId()), SIGCONT);
}

// Sets FPort to 0 even when nothing was started, so isRunning() is false afterwards. It waits up
// to five seconds for the process to be reaped.
void S3Server::kill() {
    thaw();
    if (FProcess.state() != QProcess::NotRunning) {
        FProcess.kill();
        FProcess.waitForFinished(5000);
    }
    FPort = 0;
}

// The body goes to a temporary file through --output, and --write-out puts only the status code on
// stdout, which toInt parses. A curl that cannot connect prints 000, and one that never runs
// prints nothing; both give 0. Every request declares the empty-body hash, so this suits bodiless
// requests only.
int S3Server::curl(const QStringList& arguments, const QString& urlPath, QByteArray* body) const {
    // Opened so the file has a name before curl writes to it. Its contents are read back
    // afterwards through this same open handle.
    QTemporaryFile bodyFile;
    bodyFile.open();
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList command = {QStringLiteral("--silent"),
                           QStringLiteral("--show-error"),
                           QStringLiteral("--max-time"),
                           QString::number(kCurlBoundSeconds),
                           QStringLiteral("--aws-sigv4"),
                           QStringLiteral("aws:amz:%1:s3").arg(kRegion),
                           QStringLiteral("--user"),
                           QStringLiteral("%1:%2").arg(kAccessKeyId, kSecretAccessKey),
                           QStringLiteral("--header"),
                           QStringLiteral("x-amz-content-sha256: %1").arg(kEmptyBodySha256),
                           QStringLiteral("--output"),
                           bodyFile.fileName(),
                           QStringLiteral("--write-out"),
                           QStringLiteral("%{http_code}")};
    // The caller's options, such as {"--request", "PUT"}, go after the fixed ones and before the
    // URL.
    command += arguments;
    command += endpoint() + urlPath;
    process.start(QStringLiteral("curl"), command);
    process.waitForFinished((kCurlBoundSeconds + 5) * 1000);
    if (body) *body = bodyFile.readAll();
    return process.readAllStandardOutput().toInt();
}

// Only 200 counts as created. Any other status, including 0 from a curl that failed, prints the
// status and body to stderr.
bool S3Server::createBucket(const QString& bucket) const {
    QByteArray body;
    const int status = curl({QStringLiteral("--request"), QStringLiteral("PUT")},
                            QLatin1Char('/') + bucket, &body);
    if (status != 200)
        std::fprintf(stderr, "PUT /%s: %d %s\n", qPrintable(bucket), status, body.constData());
    return status == 200;
}

std::optional<QByteArray> S3Server::object(const QString& bucket, const QString& key) const {
    QByteArray body;
    // The key is percent-encoded but keeps '/', so "a b/c" becomes "a%20b/c". The bucket is put in
    // as it stands.
    const QString path = QStringLiteral("/%1/%2").arg(
        bucket, QString::fromLatin1(QUrl::toPercentEncoding(key, "/")));
    const int status = curl({}, path, &body);
    if (status == 200) return body;
    // Anything but "no such key" is the service failing the test's own look.
    if (status != 404)
        ADD_FAILURE() << "GET " << path.toStdString() << ": " << status << " "
                      << body.toStdString();
    return std::nullopt;
}
