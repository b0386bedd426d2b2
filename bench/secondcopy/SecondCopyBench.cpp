// Puts the second copy of a large file on an OpenSSH server on loopback,
// with the tool's code and with curl, on the same file with the same key
// and known_hosts, and prints the times and their ratios. The tool's put
// sends the file and reads it back to prove it, so it is set against curl's
// upload alone (-T) and against curl's upload followed by curl's download of
// the copy, the same work; the time until the read-back starts (upload and
// rename) is set against curl -T alone. curl runs as a child process, the
// tool's put in this one, timed by its progress.
//
//   secondcopy_bench [size in MiB, default 256]

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

#include "ChildRuns.h"
#include "SecondCopyStore.h"
#include "SshServer.h"

namespace {

struct PutTimes {
    bool succeeded = false;
    double seconds = 0;
    // Until the first byte is read back: the upload and the rename.
    double uploadSeconds = 0;
};

PutTimes TimePut(const SecondCopyTarget& target, const SecondCopyAccess& access,
                 const QString& source) {
    QElapsedTimer clock;
    qint64 uploadNanoseconds = 0;
    const SecondCopyProgress progress = [&](qint64 done, qint64 total) {
        if (done > total / 2 && uploadNanoseconds == 0) uploadNanoseconds = clock.nsecsElapsed();
    };
    clock.start();
    const Result<SecondCopyPlaced> placed =
        PutSecondCopy(target, access, source, "ours.dat", {}, progress);
    PutTimes times{placed.ok(), clock.nsecsElapsed() / 1e9, uploadNanoseconds / 1e9};
    if (!placed.ok()) std::fprintf(stderr, "%s\n", placed.reason().toLocal8Bit().constData());
    return times;
}

// The best of rounds puts, each checked by the copy's bytes.
PutTimes BestPut(int rounds, const SecondCopyTarget& target, const SecondCopyAccess& access,
                 const QString& source, const QString& copy) {
    PutTimes best;
    for (int round = 0; round < rounds; ++round) {
        QFile::remove(copy);
        PutTimes run = TimePut(target, access, source);
        run.succeeded = run.succeeded && sameBytes(copy, source);
        if (!run.succeeded) return run;
        if (round == 0 || run.seconds < best.seconds) best.seconds = run.seconds;
        if (round == 0 || run.uploadSeconds < best.uploadSeconds)
            best.uploadSeconds = run.uploadSeconds;
        best.succeeded = true;
    }
    QFile::remove(copy);
    return best;
}

// curl reads the host keys from ~/.ssh/known_hosts: a home of the bench's
// own holds the server's.
bool GiveCurlTheKnownHosts(const QString& home, const QString& knownHosts) {
    if (!QDir(home).mkpath(".ssh")) return false;
    QFile::remove(home + "/.ssh/known_hosts");
    return QFile::copy(knownHosts, home + "/.ssh/known_hosts") &&
           ::setenv("HOME", QFile::encodeName(home).constData(), 1) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::optional<qint64> mebibytes = mebibytesAsked(argc, argv, 256);
    if (!mebibytes) return 2;

    QTemporaryDir local, copies, home;
    const SshServer server;
    if (!server.isRunning()) {
        std::fprintf(stderr, "sshd did not start: %s\n",
                     server.whyNotRunning().toLocal8Bit().constData());
        return 2;
    }
    const QString source = local.filePath("backup.dat");
    if (!writeServedFile(source, *mebibytes << 20) ||
        !GiveCurlTheKnownHosts(home.path(), server.knownHosts())) {
        std::fprintf(stderr, "could not write the file or curl's known_hosts\n");
        return 2;
    }
    const QByteArray base = "sftp://" + server.user().toUtf8() +
                            "@127.0.0.1:" + QByteArray::number(server.port()) +
                            QUrl::toPercentEncoding(copies.path(), "/");
    const QByteArray key = QFile::encodeName(server.userKey());
    const QString ourCopy = copies.filePath("ours.dat");
    const QString curlCopy = copies.filePath("curl.dat");
    const auto removeCopies = [&] {
        QFile::remove(ourCopy);
        QFile::remove(curlCopy);
    };

    constexpr int kRounds = 3;
    SecondCopyAccess access;
    access.sshPrivateKey = server.userKey();
    access.knownHosts = server.knownHosts();
    const Result<SecondCopyTarget> target = ParseSecondCopyTarget(QString::fromUtf8(base));
    if (!target.ok()) return 2;
    const PutTimes ours = BestPut(kRounds, target.value(), access, source, ourCopy);
    const std::vector<QByteArray> curlLogin{"curl", "-s",       "-S",        "--key",
                                            key,    "--pubkey", key + ".pub"};
    std::vector<QByteArray> upload = curlLogin;
    upload.insert(upload.end(), {"-T", QFile::encodeName(source), base + "/curl.dat"});
    std::vector<QByteArray> download = curlLogin;
    download.insert(download.end(), {"-o", "/dev/null", base + "/curl.dat"});
    const ChildRun curlUpload =
        bestOfRuns(kRounds, upload, removeCopies, [&] { return sameBytes(curlCopy, source); });
    const ChildRun curlDownload = bestOfRuns(
        kRounds, download, [] {}, [] { return true; });
    removeCopies();
    if (!ours.succeeded || !curlUpload.succeeded || !curlDownload.succeeded) {
        std::fprintf(stderr, "a transfer failed: ours %d, curl -T %d, curl -o %d\n", ours.succeeded,
                     curlUpload.succeeded, curlDownload.succeeded);
        return 1;
    }
    const double curlBoth = curlUpload.seconds + curlDownload.seconds;
    std::printf("second copy of %lld MiB to sshd on loopback over SFTP, best of %d:\n",
                static_cast<long long>(*mebibytes), kRounds);
    std::printf(
        "  PutSecondCopy (upload, rename, read back, compare) %.3f s, of which upload and rename "
        "%.3f s\n",
        ours.seconds, ours.uploadSeconds);
    std::printf("  curl -T %.3f s, curl -o of the copy %.3f s, both %.3f s\n", curlUpload.seconds,
                curlDownload.seconds, curlBoth);
    std::printf(
        "  time ratio: the whole put against curl -T and -o (the same work) %.2f;\n"
        "             upload and rename against curl -T %.2f;\n"
        "             the whole put against curl -T alone %.2f\n",
        ours.seconds / curlBoth, ours.uploadSeconds / curlUpload.seconds,
        ours.seconds / curlUpload.seconds);
    return 0;
}
