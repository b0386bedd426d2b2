#include "WindowThread.h"

#include <QCoreApplication>
#include <QThread>

void RunOnWindowThreadAndWait(const std::function<void()>& change) {
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr) return;
    // The application object lives as long as any window, so it is a safe
    // receiver even when the widget the change is meant for has gone.
    if (QThread::currentThread() == application->thread())
        change();
    else
        QMetaObject::invokeMethod(application, change, Qt::BlockingQueuedConnection);
}
