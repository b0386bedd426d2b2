/*
 * Checks whether a path is a regular file larger than the size bound; missing paths and folders
 * never are.
 */
#include "SettingsFileSize.h"

#include <QFileInfo>

bool isSettingsFileTooLarge(const QString& path) {
    const QFileInfo file(path);
    return file.isFile() && file.size() > kMaxSettingsFileBytes;
}

QString settingsFileTooLargeText() {
    return QString::fromUtf16(u"设置文件 MySet.ini 大于 1 MB，未读取，使用默认设置。");
}
