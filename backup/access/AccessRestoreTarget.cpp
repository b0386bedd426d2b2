#include "AccessRestoreTarget.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <system_error>

#include "FileReplace.h"
#include "LinkTarget.h"
#include "SystemErrorText.h"

namespace {

// What a path that is no regular file is, as a user would call it.
QString KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("文件夹");
    if (S_ISFIFO(mode)) return QStringLiteral("命名管道");
    if (S_ISCHR(mode)) return QStringLiteral("字符设备");
    if (S_ISBLK(mode)) return QStringLiteral("块设备");
    if (S_ISSOCK(mode)) return QStringLiteral("套接字");
    return QStringLiteral("特殊文件");
}

// "数据库文件 X" or, through a link, "数据库文件 X（链接到 Y）".
QString DataFileNamed(const QString& dataFile, const QString& live) {
    QString named = QStringLiteral("数据库文件 ") + dataFile;
    if (live != dataFile) named += QStringLiteral("（链接到 %1）").arg(live);
    return named;
}

}  // namespace

QString AccessRestoreTargetRefusal(const QString& dataFile) {
    QString live;
    try {
        live = linkTarget(dataFile);
    } catch (const std::system_error& error) {
        return QStringLiteral("数据库文件 %1 是无法解析的链接（%2）。")
            .arg(dataFile, SystemWords(error.code().value()));
    }
    struct stat info {};
    if (::stat(QFile::encodeName(live).constData(), &info) == 0 && !S_ISREG(info.st_mode))
        return QStringLiteral("%1 是一个%2，不是数据文件。")
            .arg(DataFileNamed(dataFile, live), KindOf(info.st_mode));
    // The restored file is made beside the one it replaces and renamed over
    // it, so its folder must take a new file; asked before anything moves.
    const QString folder = QFileInfo(live).path();
    const QByteArray folderName = QFile::encodeName(folder);
    struct stat folderInfo {};
    int error = 0;
    if (::stat(folderName.constData(), &folderInfo) != 0)
        error = errno;
    else if (!S_ISDIR(folderInfo.st_mode))
        error = ENOTDIR;
    else if (isReadOnly(folder.toStdString()))
        error = EACCES;  // no write bit at all: refused even to root, as elsewhere
    else if (::access(folderName.constData(), W_OK) != 0)
        error = errno;
    if (error != 0)
        return QStringLiteral("%1 所在的文件夹 %2 不能写入（%3）。")
            .arg(DataFileNamed(dataFile, live), folder, SystemWords(error));
    return {};
}
