#pragma once

#include <QString>
#include <QtGlobal>

// Where a download shows what it does: the updater window's status line and
// its progress bar. Called on the downloading thread; an implementation hands the
// change to the window's thread without waiting for it.
class DownloadProgress {
  public:
    virtual ~DownloadProgress() = default;
    virtual void showStatus(const QString& text) = 0;
    // Lengths may pass 2 GiB; the window scales them to its bar.
    virtual void showProgress(qint64 maximum, qint64 position) = 0;
};
