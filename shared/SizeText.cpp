/*
 * Formats a byte count for display: negative counts read as unknown, counts under 1024 as whole
 * bytes, the rest in KB to TB with one decimal.
 */
#include "SizeText.h"

QString SizeText(qint64 bytes) {
    if (bytes < 0) return QStringLiteral("未知");
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    const char* const units[] = {"KB", "MB", "GB", "TB"};
    double value = double(bytes) / 1024;
    int unit = 0;
    // Stops at TB, so 2048 TB stays "2048.0 TB"; 1536 bytes gives 1.5 KB.
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}
