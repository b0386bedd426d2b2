// The second copies' rows of the catalogue.
#include "BackupCatalogue.h"
#include "CatalogueStore.h"

namespace {

using namespace catalogue_store;

// Columns are read by name, so the order of SELECT * does not matter. A NULL time reads as an
// invalid QDateTime, a NULL size reads as -1, and a NULL digest reads as an empty QByteArray.
SecondCopyEntry SecondCopyOf(const QSqlQuery& row) {
    SecondCopyEntry entry;
    entry.id = ColumnOf(row, column::kId).toLongLong();
    entry.backupId = ColumnOf(row, column::kBackupId).toLongLong();
    entry.target = ColumnOf(row, column::kTarget).toString();
    entry.name = ColumnOf(row, column::kName).toString();
    entry.location = ColumnOf(row, column::kLocation).toString();
    entry.started = ReadTime(ColumnOf(row, column::kStarted));
    entry.finished = ReadTime(ColumnOf(row, column::kFinished));
    entry.size = ReadSize(ColumnOf(row, column::kSize));
    entry.sha256 = ReadDigest(ColumnOf(row, column::kSha256));
    // A word this version does not know proves nothing.
    entry.proof =
        ValueOf(kProofWords, ColumnOf(row, column::kProof).toString(), BackupProof::NotChecked);
    entry.reason = ColumnOf(row, column::kReason).toString();
    entry.gone = ReadTime(ColumnOf(row, column::kGone));
    entry.goneReason = ColumnOf(row, column::kGoneReason).toString();
    return entry;
}

// The id is left out so AUTOINCREMENT assigns it, and the gone columns are left out so a new row
// starts present. NOT NULL text columns get empty text, while an empty reason is stored as NULL.
ColumnValues ValuesOf(const SecondCopyEntry& entry) {
    return {
        {column::kBackupId, entry.backupId},
        {column::kTarget, NotNull(entry.target)},
        {column::kName, NotNull(entry.name)},
        {column::kLocation, NotNull(entry.location)},
        {column::kStarted, StoredTime(entry.started)},
        {column::kFinished, StoredTime(entry.finished)},
        {column::kSize, SizeOrNull(entry.size)},
        {column::kSha256, DigestOrNull(entry.sha256)},
        {column::kProof, WordOf(kProofWords, entry.proof)},
        {column::kReason, TextOrNull(entry.reason)},
    };
}

}  // namespace

// The insert and the replacing update share one transaction. If the update fails, the rollback
// discards the new row too, and the failure is returned instead of id.
Result<qint64> BackupCatalogue::recordSecondCopy(const SecondCopyEntry& entry) const {
    qint64 id = 0;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Write,
        [&](QSqlDatabase& database) {
            QSqlQuery insert(database);
            PrepareInsert(insert, kSecondCopies, ValuesOf(entry));
            if (!insert.exec()) return ErrorText(insert.lastError());
            // The new row's id is needed below so that the update does not mark the row just
            // inserted as gone.
            id = insert.lastInsertId().toLongLong();
            // Only a proven copy replaces earlier ones. A failed copy leaves the other rows of its
            // name as they are.
            if (!entry.isProven()) return QString();
            // The put replaced whatever stood under that name on the target.
            QSqlQuery replaced(database);
            // The update matches the same target and name, excludes the new row, and skips rows
            // already gone (so they keep their first gone time) and unproven rows. The gone time
            // falls back to now when finished is invalid.
            PrepareUpdate(
                replaced, kSecondCopies,
                GoneValues(entry.finished.isValid() ? entry.finished : QDateTime::currentDateTime(),
                           QStringLiteral("被同名的新副本替换")),
                QStringLiteral("%1 = ? AND %2 = ? AND %3 <> ? AND %4 IS NULL AND %5 = ?")
                    .arg(QLatin1String(column::kTarget), QLatin1String(column::kName),
                         QLatin1String(column::kId), QLatin1String(column::kGone),
                         QLatin1String(column::kProof)));
            // These values are bound after the SET values, in the order of the placeholders:
            // target, name, id, proof word. NotNull matches the inserted rows, because "= NULL"
            // would match nothing.
            replaced.addBindValue(NotNull(entry.target));
            replaced.addBindValue(NotNull(entry.name));
            replaced.addBindValue(id);
            replaced.addBindValue(WordOf(kProofWords, BackupProof::Proven));
            if (!replaced.exec()) return ErrorText(replaced.lastError());
            return QString();
        });
    if (!done.ok()) return done;
    return id;
}

// The whole read runs inside one transaction, so the list is a single consistent state. On failure
// the rows read so far are dropped.
Result<QList<SecondCopyEntry>> BackupCatalogue::secondCopies() const {
    QList<SecondCopyEntry> rows;
    const Outcome done =
        InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Read,
                      [&](QSqlDatabase& database) {
                          QSqlQuery query(database);
                          if (!query.exec(QStringLiteral("SELECT * FROM %1 %2")
                                              .arg(QLatin1String(kSecondCopies), NewestFirst())))
                              return ErrorText(query.lastError());
                          while (query.next()) rows.append(SecondCopyOf(query));
                          return QString();
                      });
    if (!done.ok()) return done;
    return rows;
}

// An id with no row updates nothing and still returns success. A row that is already gone gets its
// time and reason overwritten.
Outcome BackupCatalogue::markSecondCopyGone(qint64 id, const QDateTime& when,
                                            const QString& why) const {
    return InTransaction(FFilePath, CatalogueUnusableText(FProgramFolder), CatalogueUse::Write,
                         [&](QSqlDatabase& database) {
                             QSqlQuery update(database);
                             PrepareUpdate(update, kSecondCopies, GoneValues(when, why),
                                           WhereIdIs());
                             update.addBindValue(id);
                             if (!update.exec()) return ErrorText(update.lastError());
                             return QString();
                         });
}
