#pragma once

#include <QList>
#include <QStringList>
#include <functional>
#include <utility>

class NovarollWindow;

// Everything the updater window showed, in the order it was applied: statusLabel's
// texts (a repeat of the text just shown adds nothing), the progress bar's
// maximum and position, and the end of the run.
struct WindowRecord {
    explicit WindowRecord(NovarollWindow& window);
    QStringList statuses;
    QList<std::pair<int, int>> progress;
    bool mainProgramStarted = false;
    bool done = false;
};

// Runs the event loop of this thread until condition holds, at most boundMs;
// false when it never did.
bool processEventsUntil(const std::function<bool()>& condition, int boundMs);
