#include "RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>

#include "SystemErrorText.h"

const QString RunLock::kFileName = QStringLiteral(".novaroll.lock");

namespace {

// The cause in words a user can act on; the system's own follow it.
QString causeOf(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return QStringLiteral(u"当前用户不能写入程序文件夹（程序可能是由另一个帐户安装的）");
        case EROFS:
            return QStringLiteral(u"程序文件夹在只读的文件系统上");
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral(u"磁盘已满");
        default:
            return QStringLiteral(u"无法建立升级锁文件");
    }
}

}  // namespace

RunLock::RunLock(const QString& updateFolder) {
    const QByteArray folder = QFile::encodeName(updateFolder);
    // A folder of this run's own, so the reason is the system's, not a
    // missing folder's that a refused mkdir would leave.
    if (::mkdir(folder.constData(), 0777) != 0 && errno != EEXIST) {
        fail(errno, updateFolder);
        return;
    }
    const QString path = updateFolder + '/' + kFileName;
    FDescriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (FDescriptor < 0) {
        fail(errno, path);
        return;
    }
    int locked;
    while ((locked = ::flock(FDescriptor, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked == 0) {
        FStanding = Standing::Held;
        return;
    }
    const int error = errno;
    ::close(FDescriptor);
    FDescriptor = -1;
    if (error == EWOULDBLOCK)
        FStanding = Standing::AnotherRun;
    else
        fail(error, path);
}

RunLock::~RunLock() {
    // Closing the descriptor releases the lock; the file stays for the next run.
    if (FDescriptor >= 0) ::close(FDescriptor);
}

void RunLock::fail(int error, const QString& path) {
    FStanding = Standing::Unavailable;
    FError = error;
    FFailedPath = path;
}

QString RunLock::unavailableText() const {
    return causeOf(FError) + QStringLiteral(u"，本次没有检查更新，直接启动管理软件。（") +
           FFailedPath + QStringLiteral(u"：") + SystemWords(FError) +
           QStringLiteral(u"）");
}
