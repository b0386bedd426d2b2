#include "ConnectionTestRun.h"

#include <QDeadlineTimer>
#include <QThread>
#include <atomic>

namespace {
// Tests whose thread function has not returned yet.
std::atomic<int> gTestsRunning{0};
}  // namespace

bool ConnectionTestRun::anyLeftRunning() {
    return gTestsRunning.load() > 0;
}

ConnectionTestRun::ConnectionTestRun(int boundSeconds, QObject* parent)
    : QObject(parent), FBoundSeconds(boundSeconds) {}

ConnectionTestRun::~ConnectionTestRun() {
    if (!FThread) return;
    // The thread owns its result and touches nothing of this object, so once
    // the wait is over it may go on alone; it frees itself when done.
    disconnect(FThread, nullptr, this, nullptr);
    if (FThread->wait(QDeadlineTimer(qint64(FBoundSeconds) * 1000))) delete FThread;
}

bool ConnectionTestRun::start(const SqlServerLogin& login, const QString& database) {
    if (FThread) return false;
    auto result = std::make_shared<ConnectionCheckResult>();
    const int bound = FBoundSeconds;
    ++gTestsRunning;
    FThread = QThread::create([login, database, bound, result] {
        *result = CheckSqlServerLogin(login, database, bound);
        --gTestsRunning;
    });
    // A thread left behind by the destructor frees itself.
    connect(FThread, &QThread::finished, FThread, &QObject::deleteLater);
    connect(FThread, &QThread::finished, this, [this, result] {
        FThread = nullptr;
        emit finished(*result);
    });
    FThread->start();
    return true;
}
