#pragma once

#include <functional>

// Runs change on the window's (the application's) thread and waits until it
// has run: a worker never touches a widget itself. The change must check that
// its widget still exists (hold it in a QPointer): the window may close while
// a worker runs.
void Synchronize(const std::function<void()>& change);
