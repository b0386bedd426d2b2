/*
 * Records what the updater window applied, in order, by connecting to its signals, and lets a test
 * run the event loop until the record shows what it waits for. The connections have no context
 * object, so the record must outlive every signal the window emits.
 */
#include "WindowRecord.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include "NovarollWindow.h"

WindowRecord::WindowRecord(NovarollWindow& window) {
    QObject::connect(&window, &NovarollWindow::statusShown, [this](const QString& text) {
        // Only a text equal to the last recorded one is dropped, so the same text shown again
        // after another is still recorded.
        if (statuses.isEmpty() || statuses.last() != text) statuses.append(text);
    });
    QObject::connect(&window, &NovarollWindow::progressShown, [this](int maximum, int position) {
        progress.append({maximum, position});
    });
    QObject::connect(&window, &NovarollWindow::mainProgramStarted,
                     [this] { mainProgramStarted = true; });
    QObject::connect(&window, &NovarollWindow::updateDone, [this] { done = true; });
}

// The condition is tested before the deadline, so a condition that already holds returns true even
// with a bound of 0.
bool processEventsUntil(const std::function<bool()>& condition, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Delivers queued calls from the worker thread for up to 20 ms, then sleeps 5 ms so the
        // loop does not spin while nothing is pending.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
