#pragma once

#include <QString>
#include <QStringList>
#include <mutex>
#include <utility>
#include <vector>

#include "DownloadProgress.h"

// Keeps every status text and progress step a download hands over, in order;
// Base is DownloadProgress or a view built on it (the update run's).
template <class Base>
class RecordingProgressOf : public Base {
  public:
    void showStatus(const QString& text) override {
        std::lock_guard lock(FMutex);
        FStatuses.append(text);
    }
    void showProgress(qint64 maximum, qint64 position) override {
        std::lock_guard lock(FMutex);
        FSteps.emplace_back(maximum, position);
    }
    QStringList statuses() const {
        std::lock_guard lock(FMutex);
        return FStatuses;
    }
    std::vector<std::pair<qint64, qint64>> steps() const {
        std::lock_guard lock(FMutex);
        return FSteps;
    }

  private:
    mutable std::mutex FMutex;
    QStringList FStatuses;
    std::vector<std::pair<qint64, qint64>> FSteps;
};

using RecordingProgress = RecordingProgressOf<DownloadProgress>;
