#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

#include "SettingsFile.h"

// Waits for MySet.ini's write lock without stopping the window: the lock is
// asked for every few milliseconds from the window's own event loop, so the
// window paints and answers while another program's save runs, and after
// kSettingsLockWait the wait ends with the user told instead of a frozen
// window.
class SettingsLockWait : public QObject {
    Q_OBJECT
  public:
    explicit SettingsLockWait(QObject* parent = nullptr);

    bool waiting() const { return FFile.has_value(); }
    // Unless a wait runs: calls onHeld with file holding its write lock (at
    // once when it is free), or onBusy once the wait has passed; the lock
    // goes when onHeld returns. Neither is called when this object goes first.
    bool start(const SettingsFile& file, std::function<void(SettingsFile&)> onHeld,
               std::function<void()> onBusy);

  private:
    void tryOnce();

    QTimer FPoll;
    QElapsedTimer FWaited;
    std::optional<SettingsFile> FFile;
    std::function<void(SettingsFile&)> FOnHeld;
    std::function<void()> FOnBusy;
};
