#include "BackupSets.h"

#include <algorithm>

#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "SqlQuoting.h"

QString HeaderStatement(const QString& backupFile) {
    return QStringLiteral("RESTORE HEADERONLY FROM DISK = ") + SqlStringLiteral(backupFile);
}

QList<BackupSet> BackupSetsOf(const QueryRows& header) {
    if (!header.hasColumn(QStringLiteral("Position")))
        throw DatabaseRoutineError(QStringLiteral("The backup's header has no column Position."));
    QList<BackupSet> sets;
    for (qsizetype row = 0; row < header.rows.size(); ++row) {
        BackupSet set;
        set.position = header.value(row, QStringLiteral("Position")).toInt();
        set.database = header.value(row, QStringLiteral("DatabaseName"));
        set.finishDate = header.value(row, QStringLiteral("BackupFinishDate"));
        set.size = header.value(row, QStringLiteral("BackupSize"));
        if (set.position > 0) sets << set;
    }
    return sets;
}

std::optional<int> NewestSetOf(const QList<BackupSet>& sets, const QString& database) {
    std::optional<int> newest;
    for (const BackupSet& set : sets)
        if (set.database.compare(database, Qt::CaseInsensitive) == 0 &&
            (!newest || set.position > *newest))
            newest = set.position;
    return newest;
}

QList<BackupSet> ReadBackupSets(const QSqlDriver* connection, const QString& backupFile,
                                StatementCancel* cancel, int silenceSeconds) {
    const int bound =
        silenceSeconds > 0 ? std::min(silenceSeconds, kListingSeconds) : kListingSeconds;
    return BackupSetsOf(RowsOf(connection, HeaderStatement(backupFile), cancel, bound));
}

SetLookup FindNewestSet(const QSqlDriver* connection, const QString& backupFile,
                        const QString& database, StatementCancel* cancel, int silenceSeconds) {
    std::optional<int> position;
    if (const std::optional<QString> refusal = RefusalOf([&] {
            position =
                NewestSetOf(ReadBackupSets(connection, backupFile, cancel, silenceSeconds), database);
        }))
        return {0, *refusal};
    if (!position)
        return {0, QStringLiteral("服务器在备份文件里找不到数据库 %1 的备份。").arg(database)};
    return {*position, {}};
}
