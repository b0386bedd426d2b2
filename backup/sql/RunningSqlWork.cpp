/*
 * Keeps track of the backup and restore workers started from the window, so the window can tell
 * whether any of them is still running and can stop them before it closes. Each add first drops
 * entries whose thread has finished or gone. It then records the worker with a cancel callback and
 * a flag telling a restore from a backup. Every query and cancel goes through running().
 * cancelAndWait cancels everything and then runs a local event loop until no worker runs or its
 * bound has passed.
 */
#include "RunningSqlWork.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

#include "BackupWorker.h"
#include "RestoreWorker.h"

void RunningSqlWork::add(BackupWorker* backup) {
    // Pruning before each append keeps the list from growing with workers that have already ended.
    FWork.removeIf([](const Work& work) { return !running(work); });
    FWork.append({backup, [backup] { backup->Cancel(); }, false});
}

void RunningSqlWork::add(RestoreWorker* restore) {
    FWork.removeIf([](const Work& work) { return !running(work); });
    FWork.append({restore, [restore] { restore->Cancel(); }, true});
}

bool RunningSqlWork::running(const Work& work) {
    // A worker is deleted on this thread, after it has finished: while the
    // pointer holds, the object is there.
    return work.thread && !work.thread->isFinished();
}

bool RunningSqlWork::anyRunning() const {
    return std::any_of(FWork.begin(), FWork.end(), running);
}

bool RunningSqlWork::restoreRunning() const {
    return std::any_of(FWork.begin(), FWork.end(),
                       [](const Work& work) { return work.restore && running(work); });
}

bool RunningSqlWork::backupRunning() const {
    return std::any_of(FWork.begin(), FWork.end(),
                       [](const Work& work) { return !work.restore && running(work); });
}

void RunningSqlWork::cancelAll() {
    for (const Work& work : FWork)
        if (running(work)) work.cancel();
}

bool RunningSqlWork::cancelAndWait(int boundMs) {
    const QDeadlineTimer deadline(boundMs);
    cancelAll();
    if (!anyRunning()) return true;
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(20);
    // Each 20 ms tick either ends the wait or cancels the workers still running once more. Because
    // the checks happen only on ticks, the wait can run past the bound by up to one interval.
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (!anyRunning() || deadline.hasExpired())
            loop.quit();
        else
            cancelAll();
    });
    tick.start();
    // Only the workers' hand-overs and timers: no click reaches the window
    // while it waits to close.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // True only when every worker stopped within the bound. False means the window closes while a
    // worker still runs.
    return !anyRunning();
}

// Picks the word for what is running: both, restore alone, or otherwise backup. Backup is also
// chosen when neither flag is set.
QString CloseQuestion(bool backupRunning, bool restoreRunning) {
    const QString what = backupRunning && restoreRunning ? QStringLiteral("备份/还原")
                         : restoreRunning                ? QStringLiteral("还原")
                                                         : QStringLiteral("备份");
    return what + QStringLiteral("正在进行，关闭窗口将中止操作。确定要关闭吗？");
}
