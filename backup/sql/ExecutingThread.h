#pragma once

#include <QThread>

// A thread whose body is Execute(), as the SQL Server workers name it.
class ExecutingThread : public QThread {
  protected:
    using QThread::QThread;
    virtual void Execute() = 0;

  private:
    void run() final { Execute(); }
};
