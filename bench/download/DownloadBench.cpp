// Downloads a large file from nginx on loopback with the updater's download
// and with curl, in the same run and on the same file, and prints the time
// ratio and both programs' peak memory. Each download runs in a child process
// of its own, whose peak resident memory is sampled while it runs. A smaller
// file's download shows whether the memory grows with the file.
//
//   novaroll_download_bench [size in MiB, default 1024]

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "ChildRuns.h"
#include "HttpDownload.h"
#include "NginxServer.h"

namespace {

// The child side: one download with the updater's code, progress discarded.
int fetch(const char* url, const char* localPath) {
    class Discard : public DownloadProgress {
        void showStatus(const QString&) override {}
        void showProgress(qint64, qint64) override {}
    } progress;
    HttpDownloader downloader(&progress);
    return downloader.HttpDownload(QString::fromUtf8(url), QString::fromUtf8(localPath)).ok() ? 0
                                                                                              : 1;
}

// The best time of rounds downloads into output, each checked by its bytes
// and removed afterwards.
ChildRun bestOf(int rounds, const std::vector<QByteArray>& arguments, const QString& output,
                const QString& served) {
    const ChildRun best = bestOfRuns(
        rounds, arguments, [&] { QFile::remove(output); },
        [&] { return sameBytes(output, served); });
    QFile::remove(output);
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--fetch") return fetch(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const std::optional<qint64> mebibytes = mebibytesAsked(argc, argv, 1024);
    if (!mebibytes) return 2;

    QTemporaryDir served, local;
    if (!served.isValid() || !local.isValid()) return 2;
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QString bigPath = served.filePath("big.dat");
    const QString smallPath = served.filePath("small.dat");
    if (!writeServedFile(bigPath, *mebibytes << 20) || !writeServedFile(smallPath, 16 << 20)) {
        std::fprintf(stderr, "could not write the files to serve\n");
        return 2;
    }
    const std::unique_ptr<NginxServer> nginx = startNginx(served.path());
    if (!nginx) return 2;
    const QByteArray base = "http://" + nginx->hostAndPort().toUtf8() + "/";
    const QString output = local.filePath("out.dat");
    const QByteArray out = QFile::encodeName(output);

    constexpr int kRounds = 3;
    const ChildRun small = bestOf(1, {self, "--fetch", base + "small.dat", out}, output, smallPath);
    const ChildRun ours =
        bestOf(kRounds, {self, "--fetch", base + "big.dat", out}, output, bigPath);
    const ChildRun curl =
        bestOf(kRounds, {"curl", "-s", "-o", out, base + "big.dat"}, output, bigPath);
    if (!small.succeeded || !ours.succeeded || !curl.succeeded) {
        std::fprintf(stderr, "a download failed: small %d, ours %d, curl %d\n", small.succeeded,
                     ours.succeeded, curl.succeeded);
        return 1;
    }
    std::printf("download of %lld MiB from nginx on loopback, best of %d:\n",
                static_cast<long long>(*mebibytes), kRounds);
    std::printf("  HttpDownload %.3f s, curl %.3f s, time ratio %.2f\n", ours.seconds, curl.seconds,
                ours.seconds / curl.seconds);
    std::printf("  peak memory: HttpDownload %ld KiB (16 MiB file: %ld KiB), curl %ld KiB\n",
                ours.peakKib, small.peakKib, curl.peakKib);
    return 0;
}
