// Times a whole update run (manifest, download, install, date stamp) of one
// large file from nginx on loopback against what a script would do with curl:
// `curl -o` of the manifest and of the file into "update/", then a rename
// into the program folder, with the file flushed to disk before the rename
// and the folder after it, as the updater's durable install does. Prints the time ratio. Each contender runs in a
// child process of its own, on a program folder without the file.
//
//   novaroll_update_run_bench [size in MiB, default 200]

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "ChildRuns.h"
#include "ManifestFormat.h"
#include "NginxServer.h"
#include "UpdateRun.h"

namespace {

// The child side: one update run with the updater's code, nothing shown.
int runUpdate(const char* programFolder, const char* host) {
    class Unseen : public UpdateView {
        void showStatus(const QString&) override {}
        void showProgress(qint64, qint64) override {}
        void startMainProgram(const QString&) override {}
        void postUpdateDone() override {}
    } view;
    UpdateRun run(QString::fromUtf8(programFolder), QString::fromUtf8(host), &view);
    run.run();
    return 0;
}

// The best time of rounds runs, each on a fresh program folder, checked
// afterwards by the installed file's bytes.
ChildRun bestOf(int rounds, const std::vector<QByteArray>& arguments, const QString& program,
                const QString& served) {
    const ChildRun best = bestOfRuns(
        rounds, arguments,
        [&] {
            QDir(program).removeRecursively();
            QDir().mkpath(program + "/update");
        },
        [&] { return sameBytes(program + "/big.dat", served); });
    QDir(program).removeRecursively();
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--run") return runUpdate(argv[2], argv[3]);
    QCoreApplication app(argc, argv);
    const std::optional<qint64> mebibytes = mebibytesAsked(argc, argv, 200);
    if (!mebibytes) return 2;

    QTemporaryDir served, local;
    if (!served.isValid() || !local.isValid()) return 2;
    const QString folder = served.path() + kUpdateServerFolder;
    QDir().mkpath(folder);
    const QString bigPath = folder + "big.dat";
    QFile manifest(folder + kManifestPageName);
    if (!writeServedFile(bigPath, *mebibytes << 20) || !manifest.open(QIODevice::WriteOnly) ||
        manifest.write("[big.dat]\r\ndatetime=2030-01-01 00:00:00\r\n") <= 0) {
        std::fprintf(stderr, "could not write the files to serve\n");
        return 2;
    }
    manifest.close();
    const std::unique_ptr<NginxServer> nginx = startNginx(served.path());
    if (!nginx) return 2;
    const QByteArray self = QFile::encodeName(QCoreApplication::applicationFilePath());
    const QByteArray host = nginx->hostAndPort().toUtf8();
    const QByteArray base = "http://" + host + kUpdateServerFolder.toUtf8();
    const QString program = local.filePath("app");
    const QByteArray programBytes = QFile::encodeName(program);
    const QByteArray script = "curl -s -f -o '" + programBytes + "/update/update.ini' '" + base +
                              kManifestPageName.toUtf8() + "' && curl -s -f -o '" + programBytes +
                              "/update/big.dat' '" + base + "big.dat' && sync '" + programBytes +
                              "/update/big.dat' && mv '" + programBytes + "/update/big.dat' '" +
                              programBytes + "/big.dat' && sync '" + programBytes + "'";

    constexpr int kRounds = 3;
    const ChildRun ours =
        bestOf(kRounds, {self, "--run", programBytes + "/", host}, program, bigPath);
    const ChildRun curl = bestOf(kRounds, {"sh", "-c", script}, program, bigPath);
    if (!ours.succeeded || !curl.succeeded) {
        std::fprintf(stderr, "a run failed: ours %d, curl %d\n", ours.succeeded, curl.succeeded);
        return 1;
    }
    std::printf("update run of a %lld MiB file from nginx on loopback, best of %d:\n",
                static_cast<long long>(*mebibytes), kRounds);
    std::printf("  UpdateRun %.3f s, curl -o, sync and mv %.3f s, time ratio %.2f\n", ours.seconds,
                curl.seconds, ours.seconds / curl.seconds);
    std::printf("  peak memory: UpdateRun %ld KiB, curl %ld KiB\n", ours.peakKib, curl.peakKib);
    return 0;
}
