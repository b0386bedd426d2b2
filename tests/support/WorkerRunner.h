#pragma once

#include <QPointer>
#include <QThread>
#include <QtTest/QTest>

// Starts a self-freeing worker as a start button does and keeps the window's
// event loop turning until it has run its hand-overs and freed itself.
inline bool startAndWaitUntilFreed(QThread* worker, int timeoutMs = 30000) {
    QPointer<QThread> alive(worker);
    worker->start();
    return QTest::qWaitFor([&] { return alive.isNull(); }, timeoutMs);
}
