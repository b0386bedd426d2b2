#include "BackupRules.h"

#include "ServerPaths.h"
#include "SqlQuoting.h"

QString BackupStamp(const QDateTime& start) {
    return '(' + start.toString(QStringLiteral("yyMMddhhmm")) + ')';
}

QString BackupFilePath(const QString& folder, const QString& database, const QDateTime& start) {
    return WithTrailingSeparator(folder) + database + BackupStamp(start) + QStringLiteral(".bak");
}

QString BackupStatement(const QString& database, const QString& backupFile) {
    return QStringLiteral("Backup Database ") + SqlQuotedIdentifier(database) +
           QStringLiteral(" To Disk =") + SqlStringLiteral(backupFile);
}

bool BackupSpaceShort(std::optional<double> sizeMB, std::optional<double> freeSpaceMB) {
    return sizeMB && freeSpaceMB && *sizeMB > *freeSpaceMB;
}
