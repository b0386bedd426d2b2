/*
 * Gives short Chinese wording for errno values in messages, falling back to the C library's text
 * for the rest. UnreadableFileText opens a path for reading only to learn why it cannot be read,
 * and returns an empty text when the open succeeds.
 */
#include "SystemErrorText.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <system_error>

QString SystemWords(int error) {
    // The library's message is decoded with the local 8-bit encoding.
    return QString::fromLocal8Bit(std::generic_category().message(error));
}

QString SystemErrorText(int error) {
    switch (error) {
        case ENOSPC:
        case EDQUOT:
            return QStringLiteral("磁盘已满");
        case EACCES:
        case EPERM:
            return QStringLiteral("权限不足");
        case ENOENT:
            return QStringLiteral("文件或文件夹不存在");
        case ENOTDIR:
            return QStringLiteral("不是文件夹");
        case EISDIR:
            return QStringLiteral("是文件夹而不是文件");
        case EROFS:
            return QStringLiteral("文件系统是只读的");
        case EIO:
            return QStringLiteral("读写出错（输入/输出错误）");
        case ETIMEDOUT:
            return QStringLiteral("等待超时");
        default:
            break;
    }
    return QStringLiteral("系统错误：%1").arg(SystemWords(error));
}

QString UnreadableFileText(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    // errno is read straight after the failed open, before another call can change it.
    if (fd < 0) return SystemErrorText(errno);
    ::close(fd);
    return {};
}
