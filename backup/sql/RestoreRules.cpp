#include "RestoreRules.h"

#include <QFile>

#include "Gb18030.h"
#include "ServerPaths.h"
#include "SqlQuoting.h"

QString FileListStatement(const QString& backupFile) {
    return QStringLiteral("RESTORE FILELISTONLY FROM DISK =") + SqlStringLiteral(backupFile);
}

QString RestoreStatement(const QString& database, const QString& backupFile,
                         const QString& dataFilePath, const BackupFileEntry& first,
                         const BackupFileEntry& second) {
    const QString folder = FolderPart(dataFilePath);
    return QStringLiteral("RESTORE DATABASE ") + SqlQuotedIdentifier(database) +
           QStringLiteral(" FROM DISK = ") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH  Replace, MOVE ") + SqlStringLiteral(first.logicalName) +
           QStringLiteral(" TO ") + SqlStringLiteral(folder + FileNamePart(first.physicalName)) +
           QStringLiteral(", Move ") + SqlStringLiteral(second.logicalName) +
           QStringLiteral(" TO ") + SqlStringLiteral(folder + FileNamePart(second.physicalName));
}

QString RestoreResultText(int result) {
    return result == kRestoreSucceeded ? QStringLiteral("数据库还原成功。")
                                       : QStringLiteral("数据库还原失败。");
}

QString RestoreLogLine(const QDateTime& when, const QString& database, const QString& backupFile,
                       int result) {
    return when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + '\t' +
           WithControlsAsBlanks(database) + '\t' + WithControlsAsBlanks(backupFile) + '\t' +
           RestoreResultText(result);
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
