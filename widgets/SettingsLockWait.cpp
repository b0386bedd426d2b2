#include "SettingsLockWait.h"

#include "SettingsFileLock.h"

SettingsLockWait::SettingsLockWait(QObject* parent) : QObject(parent) {
    // Often enough that a save follows the other program's within a blink.
    FPoll.setInterval(20);
    connect(&FPoll, &QTimer::timeout, this, &SettingsLockWait::tryOnce);
}

bool SettingsLockWait::start(const SettingsFile& file, std::function<void(SettingsFile&)> onHeld,
                             std::function<void()> onBusy) {
    if (waiting()) return false;
    FFile = file;
    FOnHeld = std::move(onHeld);
    FOnBusy = std::move(onBusy);
    FWaited.start();
    tryOnce();
    if (waiting()) FPoll.start();
    return true;
}

void SettingsLockWait::tryOnce() {
    // Only asked, never waited for: the window's thread must not stop here.
    const bool held = FFile->holdWriteLock(std::chrono::milliseconds(0));
    if (!held && FWaited.elapsed() < kSettingsLockWait.count()) return;
    FPoll.stop();
    SettingsFile file = std::move(*FFile);
    FFile.reset();
    // Taken out first: the callback may start the next wait.
    const auto onHeld = std::move(FOnHeld);
    const auto onBusy = std::move(FOnBusy);
    if (held) {
        onHeld(file);
        file.releaseWriteLock();
    } else {
        onBusy();
    }
}
