#pragma once

#include <QMetaObject>
#include <QObject>
#include <functional>
#include <utility>

// How a worker's view hands its calls to the window's thread: the one place
// that does. A worker never touches a widget itself.

// Queues change to run on receiver's thread and returns at once; changes run
// in the order they were queued, and one still queued when receiver goes is
// dropped with it. For a worker the window waits for when it closes: such a
// worker must never wait on the window.
template <class Change>
void PostToWindow(QObject* receiver, Change&& change) {
    QMetaObject::invokeMethod(receiver, std::forward<Change>(change), Qt::QueuedConnection);
}

// Runs change on the application's thread and returns once it has run, so the
// texts a worker shows appear in the order it showed them and a question's
// answer comes back to it. The change must check that its widget still exists
// (hold it in a QPointer): the window may close while a worker runs.
void RunOnWindowThreadAndWait(const std::function<void()>& change);
