#include "RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

const QString RunLock::kFileName = QStringLiteral(".novaroll.lock");

RunLock::RunLock(const QString& updateFolder) {
    const QByteArray path = QFile::encodeName(updateFolder + '/' + kFileName);
    descriptor_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor_ < 0) return;
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

RunLock::~RunLock() {
    // Closing the descriptor releases the lock; the file stays for the next run.
    if (descriptor_ >= 0) ::close(descriptor_);
}
