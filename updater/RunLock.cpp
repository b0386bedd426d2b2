#include "RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QFile>

const QString RunLock::kFileName = QStringLiteral(".novaroll.lock");

RunLock::RunLock(const QString& updateFolder) {
    const QByteArray path = QFile::encodeName(updateFolder + '/' + kFileName);
    FDescriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FDescriptor < 0) return;
    if (::flock(FDescriptor, LOCK_EX | LOCK_NB) != 0) {
        ::close(FDescriptor);
        FDescriptor = -1;
    }
}

RunLock::~RunLock() {
    // Closing the descriptor releases the lock; the file stays for the next run.
    if (FDescriptor >= 0) ::close(FDescriptor);
}
