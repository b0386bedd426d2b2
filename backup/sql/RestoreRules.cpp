/*
 * Builds the texts of one restore: the file-list and RESTORE statements, the sentences shown when
 * it ends, the question asked when the safety backup failed, and the log line. RestoreResultText
 * gives the bare sentence, ResultWithSet puts the set into it, RestoreOutcomeText adds a failure's
 * reason and RestoreClosingText a success's safety backup path. The log line reuses the outcome
 * text, so pane and log say the same.
 */
#include "RestoreRules.h"

#include <QRegularExpression>

#include "ServerPaths.h"
#include "SqlQuoting.h"

QString FileListStatement(const QString& backupFile, int position) {
    return QStringLiteral("RESTORE FILELISTONLY FROM DISK =") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH FILE = %1").arg(position);
}

QString RestoreStatement(const QString& database, const QString& backupFile, int position,
                         const QString& dataFilePath, const BackupFileEntry& first,
                         const BackupFileEntry& second) {
    // Both MOVE targets share this folder, and each keeps the file name of its own physical name:
    // a physical name ending in a.mdf and a data file in folder D give D followed by a.mdf.
    const QString folder = FolderPart(dataFilePath);
    return QStringLiteral("RESTORE DATABASE ") + SqlQuotedIdentifier(database) +
           QStringLiteral(" FROM DISK = ") + SqlStringLiteral(backupFile) +
           QStringLiteral(" WITH FILE = %1, Replace, MOVE ").arg(position) +
           SqlStringLiteral(first.logicalName) + QStringLiteral(" TO ") +
           SqlStringLiteral(folder + FileNamePart(first.physicalName)) + QStringLiteral(", Move ") +
           SqlStringLiteral(second.logicalName) + QStringLiteral(" TO ") +
           SqlStringLiteral(folder + FileNamePart(second.physicalName));
}

QString RestoreResultText(RestoreCode code) {
    switch (code) {
        case RestoreCode::Succeeded:
            return QStringLiteral("数据库还原成功。");
        case RestoreCode::Declined:
            return QStringLiteral("数据库未还原。");
        case RestoreCode::Failed:
            break;
    }
    // Failed, and any value outside the named codes, ends here, so an unknown code reads as a
    // failure.
    return QStringLiteral("数据库还原失败。");
}

QString RestoreSetText(int position, const QString& serverFinished) {
    const QString set = QStringLiteral("第 %1 份").arg(position);
    // The server gives seconds and fractions a person does not tell sets
    // apart by; a text of another shape is shown as it came.
    static const QRegularExpression toTheMinute(
        QStringLiteral("^(\\d{4}-\\d{2}-\\d{2})[ T](\\d{2}:\\d{2})"));
    const QString finished = serverFinished.trimmed();
    // A blank finish time leaves only the set, such as "第 3 份" for position 3.
    if (finished.isEmpty()) return set;
    const QRegularExpressionMatch match = toTheMinute.match(finished);
    // A text starting with a date, a space or "T" and hh:mm keeps just the date and hh:mm, with
    // the seconds dropped.
    return set + QStringLiteral("，") +
           (match.hasMatch() ? match.captured(1) + ' ' + match.captured(2) : finished);
}

namespace {
// The result sentence with the set in brackets before its full stop.
QString ResultWithSet(RestoreCode code, const QString& setText) {
    QString result = RestoreResultText(code);
    if (setText.isEmpty()) return result;
    // Every result sentence ends in "。"; chopping it lets the set go before it, such as "数据库还原成功（第
    // 3 份）。".
    result.chop(1);
    return result + QStringLiteral("（") + setText + QStringLiteral("）。");
}
}  // namespace

QString RestoreOutcomeText(const RestoreOutcome& outcome, const QString& setText) {
    const QString result = ResultWithSet(outcome.code(), setText);
    // A success, or a failure without a reason, gets no "原因：" part.
    if (outcome.ok() || outcome.reason().isEmpty()) return result;
    return result + QStringLiteral("原因：") + outcome.reason();
}

QString RestoreClosingText(const RestoreOutcome& outcome, const QString& safetyBackup,
                           const QString& setText) {
    // Only a success with a kept database names its path; every other case is the outcome text.
    if (!outcome.ok() || safetyBackup.isEmpty()) return RestoreOutcomeText(outcome, setText);
    return ResultWithSet(outcome.code(), setText) + QStringLiteral("还原前的数据库已备份到：") +
           safetyBackup;
}

QString SafetyBackupFailedText(const QString& reason) {
    return QStringLiteral("还原前备份当前数据库失败：") + reason;
}

QString RestoreWithoutSafetyBackupQuestion(const QString& reason) {
    return SafetyBackupFailedText(reason) +
           QStringLiteral("\n\n不做这个备份就还原，当前的数据将无法找回。仍要还原吗？");
}

BackupLogLine RestoreLogLine(const QDateTime& when, const QString& database,
                             const QString& backupFile, const RestoreOutcome& outcome,
                             const QString& setText) {
    return {when, database, backupFile, BackupLogEntry::Restore,
            RestoreOutcomeText(outcome, setText)};
}
