#include "SettingsFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

QString SettingsFileLock::lockPathFor(const QString& settingsPath) {
    return settingsPath + QStringLiteral(".lock");
}

SettingsFileLock::SettingsFileLock(const QString& settingsPath) {
    const QByteArray path = QFile::encodeName(lockPathFor(settingsPath));
    // Opened for reading only, which flock needs no more than: every user who
    // may read the folder can then order its writes with the others', even in
    // a lock file another user made. It holds no data, so others may read it.
    FFd = ::open(path.constData(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (FFd < 0) return;
    while (::flock(FFd, LOCK_EX) != 0) {
        if (errno == EINTR) continue;
        ::close(FFd);
        FFd = -1;
        return;
    }
}

SettingsFileLock::~SettingsFileLock() {
    // Closing the last descriptor releases the lock.
    if (FFd >= 0) ::close(FFd);
}
