#include "FailedBackup.h"

#include <QFile>
#include <QFileInfo>

QString SetAsideFailedBackup(const QString& backupFile) {
    if (!QFileInfo::exists(backupFile))
        return QStringLiteral("本机看不到该文件，未能改名；校验失败的备份文件是：") + backupFile;
    const QString failed = FailedBackupPath(backupFile);
    QFile file(backupFile);
    // A file already set aside under that name gives way: both failed.
    QFile::remove(failed);
    if (!file.rename(failed))
        return QStringLiteral("未能改名（%1）；校验失败的备份文件是：%2")
            .arg(file.errorString(), backupFile);
    return QStringLiteral("校验失败的备份文件已改名为：") + failed;
}
