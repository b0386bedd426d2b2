/*
 * Stores and reads the program folder's record of backups in one SQLite file, one transaction per
 * call. Rows are turned into columns by ValuesOf when recorded and back into a CatalogueEntry by
 * EntryOf when read. Each query runs in a lambda handed to InTransaction: the lambda returns an
 * empty text on success or the error text, and values found inside it are kept in variables of the
 * calling method. Those values are returned only when the whole transaction reports success.
 */
#include "BackupCatalogue.h"

#include <utility>

#include "CatalogueStore.h"

namespace {

using namespace catalogue_store;

// Builds an entry from the current row of a query that selected every column. Mode, proof and
// runner are stored as words and mapped back to enum values, each with the value given last as its
// fallback.
CatalogueEntry EntryOf(const QSqlQuery& row) {
    CatalogueEntry entry;
    entry.id = ColumnOf(row, column::kId).toLongLong();
    entry.mode = ValueOf(kModeWords, ColumnOf(row, column::kMode).toString(), BackupMode::Access);
    entry.database = ColumnOf(row, column::kDatabase).toString();
    entry.path = ColumnOf(row, column::kPath).toString();
    entry.position = ColumnOf(row, column::kPosition).toInt();
    entry.started = ReadTime(ColumnOf(row, column::kStarted));
    entry.finished = ReadTime(ColumnOf(row, column::kFinished));
    entry.serverFinished = ColumnOf(row, column::kServerFinished).toString();
    entry.size = ReadSize(ColumnOf(row, column::kSize));
    entry.sha256 = ReadDigest(ColumnOf(row, column::kSha256));
    entry.serverChecksums = ColumnOf(row, column::kServerChecksums).toInt() != 0;
    // A word this version does not know proves nothing.
    entry.proof =
        ValueOf(kProofWords, ColumnOf(row, column::kProof).toString(), BackupProof::NotChecked);
    entry.reason = ColumnOf(row, column::kReason).toString();
    entry.notes = ColumnOf(row, column::kNotes).toString();
    // A runner word that cannot be mapped reads as a window backup.
    entry.runner =
        ValueOf(kRunnerWords, ColumnOf(row, column::kRunner).toString(), BackupRunner::Window);
    entry.gone = ReadTime(ColumnOf(row, column::kGone));
    entry.goneReason = ColumnOf(row, column::kGoneReason).toString();
    return entry;
}

// The columns a new row fills; the catalogue gives the id, and gone stays
// empty until the retention or a check marks it.
ColumnValues ValuesOf(const CatalogueEntry& entry) {
    // Mode, proof and runner are stored as words rather than enum numbers, and an empty text, size
    // or digest is stored as NULL.
    return {
        {column::kMode, WordOf(kModeWords, entry.mode)},
        {column::kDatabase, NotNull(entry.database)},
        {column::kPath, NotNull(entry.path)},
        {column::kPosition, entry.position},
        {column::kStarted, StoredTime(entry.started)},
        {column::kFinished, StoredTime(entry.finished)},
        {column::kServerFinished, TextOrNull(entry.serverFinished)},
        {column::kSize, SizeOrNull(entry.size)},
        {column::kSha256, DigestOrNull(entry.sha256)},
        {column::kServerChecksums, entry.serverChecksums ? 1 : 0},
        {column::kProof, WordOf(kProofWords, entry.proof)},
        {column::kReason, TextOrNull(entry.reason)},
        {column::kNotes, TextOrNull(entry.notes)},
        {column::kRunner, WordOf(kRunnerWords, entry.runner)},
    };
}

}  // namespace

// The file name is appended with no separator, so programFolder must already end in one:
// "/srv/app/" gives "/srv/app/backup-catalogue.sqlite".
QString CatalogueFilePath(const QString& programFolder) {
    return programFolder + QStringLiteral("backup-catalogue.sqlite");
}

// Opening text for any failure of the catalogue; every method below passes it to InTransaction,
// which is expected to add the cause.
QString CatalogueUnusableText(const QString& programFolder) {
    return QStringLiteral("备份目录 %1 无法使用：").arg(CatalogueFilePath(programFolder));
}

BackupCatalogue::BackupCatalogue(QString programFolder)
    : FProgramFolder(std::move(programFolder)), FFilePath(CatalogueFilePath(FProgramFolder)) {}

// Inserts the row and returns the id the database gave it. The id is read inside the transaction
// but returned only once the transaction reports success; otherwise the failed outcome is returned
// instead of an id.
Result<qint64> BackupCatalogue::record(const CatalogueEntry& entry) const {
    qint64 id = 0;
    const Outcome done = InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder),
                                       CatalogueUse::Write, [&](QSqlDatabase& database) {
                                           QSqlQuery insert(database);
                                           PrepareInsert(insert, kBackups, ValuesOf(entry));
                                           if (!insert.exec()) return ErrorText(insert.lastError());
                                           id = insert.lastInsertId().toLongLong();
                                           return QString();
                                       });
    if (!done.ok()) return done;
    return id;
}

// Reads every row in the order NewestFirst() sets. If the transaction fails, the rows gathered so
// far are dropped and the failure is returned.
Result<QList<CatalogueEntry>> BackupCatalogue::entries() const {
    QList<CatalogueEntry> rows;
    const Outcome done =
        InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Read,
                      [&](QSqlDatabase& database) {
                          QSqlQuery query(database);
                          if (!query.exec(QStringLiteral("SELECT * FROM %1 %2")
                                              .arg(QLatin1String(kBackups), NewestFirst())))
                              return ErrorText(query.lastError());
                          while (query.next()) rows.append(EntryOf(query));
                          return QString();
                      });
    if (!done.ok()) return done;
    return rows;
}

// Newest row of one runner, because of NewestFirst() and LIMIT 1. An empty optional means there is
// no such row, which is distinct from a failed read.
Result<std::optional<CatalogueEntry>> BackupCatalogue::latest(BackupRunner runner) const {
    std::optional<CatalogueEntry> newest;
    const Outcome done =
        InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Read,
                      [&](QSqlDatabase& database) {
                          QSqlQuery query(database);
                          query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? %3 LIMIT 1")
                                            .arg(QLatin1String(kBackups),
                                                 QLatin1String(column::kRunner), NewestFirst()));
                          query.addBindValue(WordOf(kRunnerWords, runner));
                          if (!query.exec()) return ErrorText(query.lastError());
                          if (query.next()) newest = EntryOf(query);
                          return QString();
                      });
    if (!done.ok()) return done;
    return newest;
}

// Sets the gone columns of the row with this id. An id that matches no row updates nothing and
// still succeeds.
Outcome BackupCatalogue::markGone(qint64 id, const QDateTime& when, const QString& why) const {
    return InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Write,
                         [&](QSqlDatabase& database) {
                             QSqlQuery update(database);
                             PrepareUpdate(update, kBackups, GoneValues(when, why), WhereIdIs());
                             update.addBindValue(id);
                             if (!update.exec()) return ErrorText(update.lastError());
                             return QString();
                         });
}

// Returns true only when this call added the path. With OR IGNORE, a conflicting insert is skipped
// and affects no rows, so a path seen before keeps its first-seen time and gives false.
Result<bool> BackupCatalogue::noticeUnknownFile(const QString& path, const QDateTime& when) const {
    bool first = false;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Write,
        [&](QSqlDatabase& database) {
            QSqlQuery insert(database);
            PrepareInsert(insert, kUnknownFiles,
                          {{column::kPath, path}, {column::kFirstSeen, StoredTime(when)}},
                          "INSERT OR IGNORE INTO");
            if (!insert.exec()) return ErrorText(insert.lastError());
            first = insert.numRowsAffected() > 0;
            return QString();
        });
    if (!done.ok()) return done;
    return first;
}

// Text for a proof value; an enum value outside these cases falls through and gives an empty text.
QString ProofText(BackupProof proof) {
    switch (proof) {
        case BackupProof::Proven:
            return QStringLiteral("已校验");
        case BackupProof::Refused:
            return QStringLiteral("校验未通过");
        case BackupProof::Failed:
            return QStringLiteral("失败");
        case BackupProof::NotChecked:
            return QStringLiteral("未校验");
    }
    return {};
}

// Every mode other than SqlServer is shown as Access.
QString ModeText(BackupMode mode) {
    return mode == BackupMode::SqlServer ? QStringLiteral("SQL Server") : QStringLiteral("Access");
}

// Same pattern as ProofText: an unknown runner gives an empty text.
QString RunnerText(BackupRunner runner) {
    switch (runner) {
        case BackupRunner::Window:
            return QStringLiteral("窗口");
        case BackupRunner::Nightly:
            return QStringLiteral("定时");
        case BackupRunner::Restore:
            return QStringLiteral("还原前");
    }
    return {};
}
