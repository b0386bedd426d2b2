#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class NginxServer;

// Running a benchmark's contenders as child processes, timed and with their
// peak memory sampled, on files written for the purpose.

struct ChildRun {
    bool succeeded = false;
    double seconds = 0;
    long peakKib = 0;
};

// Runs arguments[0] (looked up in PATH) with the rest as its arguments and
// waits for it; succeeded when it exits with 0.
ChildRun runChild(const std::vector<QByteArray>& arguments);

// A file of pseudo-random bytes, so no layer can shortcut zeros.
bool writeServedFile(const QString& path, qint64 bytes);

bool sameBytes(const QString& a, const QString& b);

// The best time of rounds runs of arguments: prepare() sets the stage before
// each, and a run counts only when check() then finds the right bytes in
// place. The peak memory is the largest of all rounds. Stops at the first
// failed run and returns it.
ChildRun bestOfRuns(int rounds, const std::vector<QByteArray>& arguments,
                    const std::function<void()>& prepare, const std::function<bool()>& check);

// The file size in MiB a benchmark was asked for in its first argument, or
// fallback without one; nothing for anything but a positive number.
std::optional<qint64> mebibytesAsked(int argc, char** argv, qint64 fallback);

// nginx serving folder on loopback; nothing, with a line on stderr, when it
// does not start.
std::unique_ptr<NginxServer> startNginx(const QString& folder);
