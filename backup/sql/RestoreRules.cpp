#include "RestoreRules.h"

#include <QFile>

#include "Gb18030.h"
#include "ServerPaths.h"
#include "SqlQuoting.h"

QString FileListStatement(const QString& backupFile, int position) {
    return QStringLiteral("RESTORE FILELISTONLY FROM DISK =") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH FILE = %1").arg(position);
}

QString RestoreStatement(const QString& database, const QString& backupFile, int position,
                         const QString& dataFilePath, const BackupFileEntry& first,
                         const BackupFileEntry& second) {
    const QString folder = FolderPart(dataFilePath);
    return QStringLiteral("RESTORE DATABASE ") + SqlQuotedIdentifier(database) +
           QStringLiteral(" FROM DISK = ") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH FILE = %1, Replace, MOVE ").arg(position) + SqlStringLiteral(first.logicalName) +
           QStringLiteral(" TO ") + SqlStringLiteral(folder + FileNamePart(first.physicalName)) +
           QStringLiteral(", Move ") + SqlStringLiteral(second.logicalName) +
           QStringLiteral(" TO ") + SqlStringLiteral(folder + FileNamePart(second.physicalName));
}

QString RestoreResultText(int result) {
    if (result == kRestoreSucceeded) return QStringLiteral("数据库还原成功。");
    if (result == kRestoreDeclined) return QStringLiteral("数据库未还原。");
    return QStringLiteral("数据库还原失败。");
}

QString RestoreOutcomeText(int result, const QString& failureReason) {
    if (result != kRestoreFailed || failureReason.isEmpty()) return RestoreResultText(result);
    return RestoreResultText(result) + QStringLiteral("原因：") + failureReason;
}

QString RestoreClosingText(int result, const QString& safetyBackup,
                           const QString& failureReason) {
    if (result != kRestoreSucceeded || safetyBackup.isEmpty())
        return RestoreOutcomeText(result, failureReason);
    return RestoreResultText(result) + QStringLiteral("还原前的数据库已备份到：") + safetyBackup;
}

QString RestoreWithoutSafetyBackupQuestion(const QString& reason) {
    return QStringLiteral("还原前备份当前数据库失败：") + reason +
           QStringLiteral("\n\n不做这个备份就还原，当前的数据将无法找回。仍要还原吗？");
}

QString RestoreLogLine(const QDateTime& when, const QString& database, const QString& backupFile,
                       int result, const QString& failureReason) {
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + '\t' +
           WithControlsAsBlanks(database) + '\t' + WithControlsAsBlanks(backupFile) + '\t' +
           WithControlsAsBlanks(RestoreOutcomeText(result, failureReason));
}

QString WithControlsAsBlanks(const QString& field) {
    QString result = field;
    for (QChar& ch : result)
        if (ch.category() == QChar::Other_Control || ch == u'\u2028' || ch == u'\u2029') ch = u' ';
    return result;
}

void AppendRestoreLog(const QString& programFolder, const QString& line) {
    QFile log(programFolder + QStringLiteral("log/backup.log"));
    if (!log.open(QIODevice::Append | QIODevice::ExistingOnly)) return;
    log.write(toGb18030(line) + "\r\n");
}
