#pragma once

#include <QObject>
#include <memory>

#include "ConnectionCheck.h"

class QThread;

// One connection test at a time, on a thread of its own, so the window stays
// usable while the server is tried; the outcome comes back on the thread that
// owns this object.
class ConnectionTestRun : public QObject {
    Q_OBJECT
  public:
    // boundSeconds bounds the login and each question after it
    // (ConnectionCheck.h).
    explicit ConnectionTestRun(int boundSeconds, QObject* parent = nullptr);
    // Waits for a running test no longer than the bound; one that is still
    // not done then is left to end on its own, out of sight.
    ~ConnectionTestRun() override;

    bool running() const { return FThread != nullptr; }
    // Whether a test that a destroyed run left behind is still trying the
    // server. The program must not tear down the libraries such a test uses
    // under it: it ends without running the exit's destructors instead.
    static bool anyLeftRunning();
    // Starts a test with the values unless one runs; false when one does.
    bool start(const SqlServerLogin& login, const QString& database);

  signals:
    void finished(const ConnectionCheckResult& check);

  private:
    int FBoundSeconds;
    QThread* FThread = nullptr;
};
