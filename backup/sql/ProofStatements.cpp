/*
 * Builds the SQL texts of the safety backup taken before a restore: the lookup of the database's
 * row, a backup that reports every 10 percent and may carry checksums, the read-back of one set,
 * and the file that backup goes to.
 */
#include "ProofStatements.h"

#include "BackupNames.h"
#include "BackupRules.h"
#include "ServerPaths.h"
#include "SqlQuoting.h"

QString DatabaseRowQuery(const QString& database) {
    return QStringLiteral("select * from sysdatabases where name=") + SqlStringLiteral(database);
}

QString ProvenBackupStatement(const QString& database, const QString& backupFile, bool checksum) {
    return BackupStatement(database, backupFile) + QStringLiteral(" WITH STATS = 10") +
           (checksum ? QStringLiteral(", CHECKSUM") : QString());
}

QString VerifyStatement(const QString& backupFile, int position, bool checksum) {
    return QStringLiteral("RESTORE VERIFYONLY FROM DISK = ") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH FILE = %1").arg(position) +
           (checksum ? QStringLiteral(", CHECKSUM") : QString());
}

// The safety backup lands in the folder of the chosen backup file, under a name made from the
// database and the time.
QString SafetyBackupFile(const QString& chosenBackupFile, const QString& database,
                         const QDateTime& now) {
    return FolderPart(chosenBackupFile) + SqlServerSafetyBackupName(database, now);
}
