#pragma once

#include <QString>

// An errno value in words. Every tool says a failed system call through
// these, so that the same cause reads the same wherever it is met.

// The system's own words ("No space left on device"), as a log or a message
// that names the failed call keeps them.
QString SystemWords(int error);

// The cause in Chinese, the way the user acts on it: "磁盘已满", "权限不足",
// "文件夹不存在", ...; causes without words of their own say the system's
// after "系统错误：".
QString SystemErrorText(int error);

// Why path cannot be opened for reading ("权限不足", "文件或文件夹不存在",
// ...); empty when it can.
QString UnreadableFileText(const QString& path);
