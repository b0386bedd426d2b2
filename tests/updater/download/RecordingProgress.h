#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <utility>
#include <vector>

#include "DownloadProgress.h"

// Keeps every status text and progress step a download hands over, in order.
class RecordingProgress : public DownloadProgress {
  public:
    void showStatus(const QString& text) override {
        std::lock_guard lock(mutex_);
        statuses_.append(text);
    }
    void showProgress(qint64 maximum, qint64 position) override {
        std::lock_guard lock(mutex_);
        steps_.emplace_back(maximum, position);
    }
    QStringList statuses() const {
        std::lock_guard lock(mutex_);
        return statuses_;
    }
    std::vector<std::pair<qint64, qint64>> steps() const {
        std::lock_guard lock(mutex_);
        return steps_;
    }

  private:
    mutable std::mutex mutex_;
    QStringList statuses_;
    std::vector<std::pair<qint64, qint64>> steps_;
};
