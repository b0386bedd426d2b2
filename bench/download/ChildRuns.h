#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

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
