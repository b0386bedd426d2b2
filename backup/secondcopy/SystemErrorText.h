#pragma once

#include <QString>

// The cause of a failed system call on a second copy's files, in Chinese, the
// way the user acts on it: "磁盘已满", "权限不足", "文件夹不存在", ...;
// causes without words of their own say the system's.
QString SystemErrorText(int error);

// Why path cannot be opened for reading ("权限不足", "文件或文件夹不存在",
// ...); empty when it can.
QString UnreadableFileText(const QString& path);
