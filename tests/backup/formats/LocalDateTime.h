#pragma once

#include <QDateTime>

// A moment on this machine's clock, as the backup names and log lines take it.
inline QDateTime Local(int year, int month, int day, int hour, int minute, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}
