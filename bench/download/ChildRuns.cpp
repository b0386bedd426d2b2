/*
 * Spawns a benchmark contender, polls it every 2 ms until it exits while sampling its peak
 * resident memory from /proc, and reports its wall time and exit status. bestOfRuns repeats that,
 * calling prepare() before and check() after each run, and keeps the shortest time and the largest
 * peak. The other helpers write the pseudo-random files the runs work on, compare outputs chunk by
 * chunk, read the size argument and start nginx.
 */
#include "ChildRuns.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "NginxServer.h"
#include "TextRules.h"

// Passed to posix_spawnp so the child inherits this process's environment.
extern char** environ;

namespace {

// The child's peak resident memory so far. /proc gives the peak of the
// program the child runs now; the rusage of a spawned child would also count
// the memory of this process, from which it was cloned.
long peakResidentKib(pid_t child) {
    QFile status(QStringLiteral("/proc/%1/status").arg(child));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

}  // namespace

ChildRun runChild(const std::vector<QByteArray>& arguments) {
    std::vector<char*> argv;
    // argv points into the QByteArrays' own buffers, so arguments must outlive the spawn.
    for (const QByteArray& argument : arguments) argv.push_back(const_cast<char*>(argument.data()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    ChildRun run;
    int status = 0;
    for (;;) {
        // WNOHANG keeps the loop running, so memory is sampled while the child lives.
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0) return {};
        run.peakKib = std::max(run.peakKib, peakResidentKib(child));
        usleep(2000);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    run.seconds = elapsed.count();
    // A child killed by a signal, or exiting nonzero, counts as failed.
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

bool writeServedFile(const QString& path, qint64 bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    // A fixed seed, so every call of the same size writes the same bytes.
    quint64 state = 88172645463325252ull;
    for (qint64 written = 0; written < bytes; written += block.size()) {
        for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            memcpy(block.data() + i, &state, 8);
        }
        // The last block is cut to fit: 1.5 MiB asked writes 1 MiB, then 0.5 MiB.
        const qint64 size = std::min<qint64>(block.size(), bytes - written);
        if (file.write(block.constData(), size) != size) return false;
    }
    return true;
}

bool sameBytes(const QString& a, const QString& b) {
    QFile first(a), second(b);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly)) return false;
    if (first.size() != second.size()) return false;
    while (!first.atEnd())
        if (first.read(1 << 20) != second.read(1 << 20)) return false;
    return true;
}

ChildRun bestOfRuns(int rounds, const std::vector<QByteArray>& arguments,
                    const std::function<void()>& prepare, const std::function<bool()>& check) {
    ChildRun best;
    for (int round = 0; round < rounds; ++round) {
        prepare();
        ChildRun run = runChild(arguments);
        // check() runs only when the child itself succeeded.
        run.succeeded = run.succeeded && check();
        if (!run.succeeded) return run;
        // best starts at zero seconds, so the first round sets the time outright.
        if (round == 0 || run.seconds < best.seconds) best.seconds = run.seconds;
        best.peakKib = std::max(best.peakKib, run.peakKib);
        best.succeeded = true;
    }
    return best;
}

std::optional<qint64> mebibytesAsked(int argc, char** argv, qint64 fallback) {
    // A mebibyte count past this would not fit the byte count.
    const std::optional<qint64> asked =
        argc > 1 ? parseBoundedDecimal(QByteArrayView(argv[1]), qint64(1) << 40) : fallback;
    // Zero and negative sizes are refused here.
    if (!asked || *asked <= 0) return std::nullopt;
    return asked;
}

std::unique_ptr<NginxServer> startNginx(const QString& folder) {
    auto nginx = std::make_unique<NginxServer>(folder);
    if (nginx->isRunning()) return nginx;
    std::fprintf(stderr, "nginx did not start\n");
    return nullptr;
}
