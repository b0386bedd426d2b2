/*
 * Maps a SQL Server's version and progress percentage to the checksum choice, the gauge step and
 * the progress texts.
 */
#include "ServerProgress.h"

#include <algorithm>

bool ServerKnowsChecksum(int majorVersion) {
    return majorVersion >= 9;
}

int BackupGaugeWhileRunning(int percent) {
    // For example, 45 percent gives 20 + 4 = 24.
    return 20 + std::clamp(percent, 0, 100) / 10;
}

QString BackupRunningText(int percent) {
    return QStringLiteral("备份进行中... %1%").arg(percent);
}

QString RestoreRunningText(int percent) {
    return QStringLiteral("还原进行中... %1%").arg(percent);
}
