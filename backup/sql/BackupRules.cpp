/*
 * Builds the backup file's path and its Backup Database statement, with each name quoted for its
 * place, and decides whether a share is short of room.
 */
#include "BackupRules.h"

#include "BackupNames.h"
#include "ServerPaths.h"
#include "SqlQuoting.h"

QString BackupFilePath(const QString& folder, const QString& database, const QDateTime& start) {
    return WithTrailingSeparator(folder) + SqlServerBackupName(database, start);
}

QString BackupStatement(const QString& database, const QString& backupFile) {
    return QStringLiteral("Backup Database ") + SqlQuotedIdentifier(database) +
           QStringLiteral(" To Disk =") + SqlStringLiteral(backupFile);
}

bool BackupSpaceShort(std::optional<double> sizeMB, std::optional<double> freeSpaceMB) {
    // Example: a size of 600 and 500 free gives true; an unknown size gives false.
    return sizeMB && freeSpaceMB && *sizeMB > *freeSpaceMB;
}
