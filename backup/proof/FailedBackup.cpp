#include "FailedBackup.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

QString FailedBackupPath(const QString& backupFile) {
    const qsizetype dot = backupFile.lastIndexOf(u'.');
    const qsizetype separator =
        std::max(backupFile.lastIndexOf(u'/'), backupFile.lastIndexOf(u'\\'));
    const QString mark = QStringLiteral("校验失败");
    if (dot <= separator) return backupFile + mark;
    return backupFile.left(dot) + mark + backupFile.mid(dot);
}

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
