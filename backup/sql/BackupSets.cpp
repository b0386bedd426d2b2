/*
 * Reads a backup file's header through the server and picks the set to read back. ReadBackupSets
 * runs RESTORE HEADERONLY and turns its rows into BackupSet values, and NewestOf takes the highest
 * position for a database. FindNewestSet wraps both so that a server refusal or a missing database
 * comes back as text with position 0, not as an exception.
 */
#include "BackupSets.h"

#include <algorithm>

#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "SqlQuoting.h"

QString HeaderStatement(const QString& backupFile) {
    return QStringLiteral("RESTORE HEADERONLY FROM DISK = ") + SqlStringLiteral(backupFile);
}

QList<BackupSet> BackupSetsOf(const QueryRows& header) {
    // Without Position no set can be named, so the header is rejected outright rather than read as
    // holding no sets.
    if (!header.hasColumn(QStringLiteral("Position")))
        throw DatabaseRoutineError(MissingColumnText(QStringLiteral("Position")));
    QList<BackupSet> sets;
    for (qsizetype row = 0; row < header.rows.size(); ++row) {
        BackupSet set;
        set.position = header.value(row, QStringLiteral("Position")).toInt();
        set.database = header.value(row, QStringLiteral("DatabaseName"));
        set.finishDate = header.value(row, QStringLiteral("BackupFinishDate"));
        set.size = header.value(row, QStringLiteral("BackupSize"));
        // A Position that is missing or not a number reads as 0 and the row is skipped, so every
        // kept set has a position of at least 1.
        if (set.position > 0) sets << set;
    }
    return sets;
}

namespace {
const BackupSet* NewestOf(const QList<BackupSet>& sets, const QString& database) {
    const BackupSet* newest = nullptr;
    for (const BackupSet& set : sets)
        if (set.database.compare(database, Qt::CaseInsensitive) == 0 &&
            (!newest || set.position > newest->position))
            newest = &set;
    return newest;
}
}  // namespace

std::optional<int> NewestSetOf(const QList<BackupSet>& sets, const QString& database) {
    const BackupSet* newest = NewestOf(sets, database);
    return newest ? std::optional(newest->position) : std::nullopt;
}

QList<BackupSet> ReadBackupSets(const QSqlDriver* connection, const QString& backupFile,
                                StatementCancel* cancel, int silenceSeconds) {
    // A positive silence bound can only shorten the listing's bound: 20 gives min(20,
    // kListingSeconds), while 0 or less keeps kListingSeconds.
    const int bound =
        silenceSeconds > 0 ? std::min(silenceSeconds, kListingSeconds) : kListingSeconds;
    return BackupSetsOf(RowsOf(connection, HeaderStatement(backupFile), cancel, bound));
}

SetLookup FindNewestSet(const QSqlDriver* connection, const QString& backupFile,
                        const QString& database, StatementCancel* cancel, int silenceSeconds) {
    QList<BackupSet> sets;
    if (const std::optional<QString> refusal = RefusalOf(
            [&] { sets = ReadBackupSets(connection, backupFile, cancel, silenceSeconds); }))
        return {0, *refusal, {}};
    const BackupSet* newest = NewestOf(sets, database);
    if (!newest)
        return {0, QStringLiteral("服务器在备份文件里找不到数据库 %1 的备份。").arg(database), {}};
    return {newest->position, {}, *newest};
}
