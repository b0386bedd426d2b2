// The second copies' rows of the catalogue.
#include "BackupCatalogue.h"
#include "CatalogueStore.h"

namespace {

using namespace catalogue_store;

SecondCopyEntry SecondCopyOf(const QSqlQuery& row) {
    SecondCopyEntry entry;
    entry.id = row.value(QStringLiteral("id")).toLongLong();
    entry.backupId = row.value(QStringLiteral("backup_id")).toLongLong();
    entry.target = row.value(QStringLiteral("target")).toString();
    entry.name = row.value(QStringLiteral("name")).toString();
    entry.location = row.value(QStringLiteral("location")).toString();
    entry.started = ReadTime(row.value(QStringLiteral("started")));
    entry.finished = ReadTime(row.value(QStringLiteral("finished")));
    const QVariant size = row.value(QStringLiteral("size"));
    entry.size = size.isNull() ? -1 : size.toLongLong();
    entry.sha256 = QByteArray::fromHex(row.value(QStringLiteral("sha256")).toString().toLatin1());
    // A word this version does not know proves nothing.
    entry.proof = ValueOf(kProofWords, row.value(QStringLiteral("proof")).toString(),
                          BackupProof::NotChecked);
    entry.reason = row.value(QStringLiteral("reason")).toString();
    entry.gone = ReadTime(row.value(QStringLiteral("gone")));
    entry.goneReason = row.value(QStringLiteral("gone_reason")).toString();
    return entry;
}

}  // namespace

Result<qint64> BackupCatalogue::recordSecondCopy(const SecondCopyEntry& entry) const {
    qint64 id = 0;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery insert(database);
            insert.prepare(QStringLiteral(
                "INSERT INTO second_copies (backup_id, target, name, location, started, finished,"
                " size, sha256, proof, reason) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            insert.addBindValue(entry.backupId);
            insert.addBindValue(NotNull(entry.target));
            insert.addBindValue(NotNull(entry.name));
            insert.addBindValue(NotNull(entry.location));
            insert.addBindValue(StoredTime(entry.started));
            insert.addBindValue(StoredTime(entry.finished));
            insert.addBindValue(entry.size < 0 ? QVariant(QMetaType::fromType<qlonglong>())
                                               : QVariant(qlonglong(entry.size)));
            insert.addBindValue(TextOrNull(QString::fromLatin1(entry.sha256.toHex())));
            insert.addBindValue(WordOf(kProofWords, entry.proof));
            insert.addBindValue(TextOrNull(entry.reason));
            if (!insert.exec()) return ErrorText(insert.lastError());
            id = insert.lastInsertId().toLongLong();
            if (!entry.isProven()) return QString();
            // The put replaced whatever stood under that name on the target.
            QSqlQuery replaced(database);
            replaced.prepare(QStringLiteral(
                "UPDATE second_copies SET gone = ?, gone_reason = ? WHERE target = ? AND name = ?"
                " AND id <> ? AND gone IS NULL AND proof = 'proven'"));
            replaced.addBindValue(StoredTime(entry.finished.isValid() ? entry.finished
                                                                      : QDateTime::currentDateTime()));
            replaced.addBindValue(QStringLiteral("被同名的新副本替换"));
            replaced.addBindValue(NotNull(entry.target));
            replaced.addBindValue(NotNull(entry.name));
            replaced.addBindValue(id);
            if (!replaced.exec()) return ErrorText(replaced.lastError());
            return QString();
        });
    if (!done.ok()) return done;
    return id;
}

Result<QList<SecondCopyEntry>> BackupCatalogue::secondCopies() const {
    QList<SecondCopyEntry> rows;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("SELECT * FROM second_copies ORDER BY id DESC")))
                return ErrorText(query.lastError());
            while (query.next()) rows.append(SecondCopyOf(query));
            return QString();
        });
    if (!done.ok()) return done;
    return rows;
}

Outcome BackupCatalogue::markSecondCopyGone(qint64 id, const QDateTime& when,
                                            const QString& why) const {
    return InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery update(database);
            update.prepare(
                QStringLiteral("UPDATE second_copies SET gone = ?, gone_reason = ? WHERE id = ?"));
            update.addBindValue(StoredTime(when));
            update.addBindValue(NotNull(why));
            update.addBindValue(id);
            if (!update.exec()) return ErrorText(update.lastError());
            return QString();
        });
}
