#include "SettingsFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <thread>

#include "LinkTarget.h"

QString SettingsFileLock::lockPathFor(const QString& settingsPath) {
    return settingsPath + QStringLiteral(".lock");
}

SettingsFileLock::SettingsFileLock(const QString& settingsPath, std::chrono::milliseconds wait) {
    QString settingsFile = settingsPath;
    try {
        settingsFile = linkTarget(settingsPath);
    } catch (const std::exception&) {
        // A loop of links: the write fails on it and says so.
    }
    const QByteArray path = QFile::encodeName(lockPathFor(settingsFile));
    // Opened for reading only, which flock needs no more than: every user who
    // may read the folder can then order its writes with the others', even in
    // a lock file another user made. It holds no data, so others may read it.
    FFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (FFd < 0) return;
    // Asked again and again rather than waited for, so the wait has an end.
    constexpr std::chrono::milliseconds kPoll{10};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const bool heldByAnother = error == EWOULDBLOCK;
        if (error == EINTR) continue;
        if (!heldByAnother || std::chrono::steady_clock::now() >= deadline) {
            FBusy = heldByAnother;
            ::close(FFd);
            FFd = -1;
            return;
        }
        std::this_thread::sleep_for(kPoll);
    }
}

SettingsFileLock::~SettingsFileLock() {
    // Closing the last descriptor releases the lock.
    if (FFd >= 0) ::close(FFd);
}
