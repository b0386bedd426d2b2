#include "BackupCatalogue.h"

#include <utility>

#include "CatalogueStore.h"

namespace {

using namespace catalogue_store;

CatalogueEntry EntryOf(const QSqlQuery& row) {
    CatalogueEntry entry;
    entry.id = row.value(QStringLiteral("id")).toLongLong();
    entry.mode =
        ValueOf(kModeWords, row.value(QStringLiteral("mode")).toString(), BackupMode::Access);
    entry.database = row.value(QStringLiteral("database")).toString();
    entry.path = row.value(QStringLiteral("path")).toString();
    entry.position = row.value(QStringLiteral("position")).toInt();
    entry.started = ReadTime(row.value(QStringLiteral("started")));
    entry.finished = ReadTime(row.value(QStringLiteral("finished")));
    entry.serverFinished = row.value(QStringLiteral("server_finished")).toString();
    const QVariant size = row.value(QStringLiteral("size"));
    entry.size = size.isNull() ? -1 : size.toLongLong();
    entry.sha256 = QByteArray::fromHex(row.value(QStringLiteral("sha256")).toString().toLatin1());
    entry.serverChecksums = row.value(QStringLiteral("server_checksums")).toInt() != 0;
    // A word this version does not know proves nothing.
    entry.proof = ValueOf(kProofWords, row.value(QStringLiteral("proof")).toString(),
                          BackupProof::NotChecked);
    entry.reason = row.value(QStringLiteral("reason")).toString();
    entry.notes = row.value(QStringLiteral("notes")).toString();
    entry.runner =
        ValueOf(kRunnerWords, row.value(QStringLiteral("runner")).toString(), BackupRunner::Window);
    entry.gone = ReadTime(row.value(QStringLiteral("gone")));
    entry.goneReason = row.value(QStringLiteral("gone_reason")).toString();
    return entry;
}

}  // namespace

QString CatalogueFilePath(const QString& programFolder) {
    return programFolder + QStringLiteral("backup-catalogue.sqlite");
}

QString CatalogueUnusableText(const QString& programFolder) {
    return QStringLiteral("备份目录 %1 无法使用：").arg(CatalogueFilePath(programFolder));
}

BackupCatalogue::BackupCatalogue(QString programFolder)
    : FProgramFolder(std::move(programFolder)), FFilePath(CatalogueFilePath(FProgramFolder)) {}

Result<qint64> BackupCatalogue::record(const CatalogueEntry& entry) const {
    qint64 id = 0;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery insert(database);
            insert.prepare(QStringLiteral(
                "INSERT INTO backups (mode, database, path, position, started, finished,"
                " server_finished, size, sha256, server_checksums, proof, reason, notes, runner)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
            insert.addBindValue(WordOf(kModeWords, entry.mode));
            insert.addBindValue(NotNull(entry.database));
            insert.addBindValue(NotNull(entry.path));
            insert.addBindValue(entry.position);
            insert.addBindValue(StoredTime(entry.started));
            insert.addBindValue(StoredTime(entry.finished));
            insert.addBindValue(TextOrNull(entry.serverFinished));
            insert.addBindValue(entry.size < 0 ? QVariant(QMetaType::fromType<qlonglong>())
                                               : QVariant(qlonglong(entry.size)));
            insert.addBindValue(TextOrNull(QString::fromLatin1(entry.sha256.toHex())));
            insert.addBindValue(entry.serverChecksums ? 1 : 0);
            insert.addBindValue(WordOf(kProofWords, entry.proof));
            insert.addBindValue(TextOrNull(entry.reason));
            insert.addBindValue(TextOrNull(entry.notes));
            insert.addBindValue(WordOf(kRunnerWords, entry.runner));
            if (!insert.exec()) return ErrorText(insert.lastError());
            id = insert.lastInsertId().toLongLong();
            return QString();
        });
    if (!done.ok()) return done;
    return id;
}

Result<QList<CatalogueEntry>> BackupCatalogue::entries() const {
    QList<CatalogueEntry> rows;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery query(database);
            if (!query.exec(QStringLiteral("SELECT * FROM backups ORDER BY id DESC")))
                return ErrorText(query.lastError());
            while (query.next()) rows.append(EntryOf(query));
            return QString();
        });
    if (!done.ok()) return done;
    return rows;
}

Result<std::optional<CatalogueEntry>> BackupCatalogue::latest(BackupRunner runner) const {
    std::optional<CatalogueEntry> newest;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery query(database);
            query.prepare(
                QStringLiteral("SELECT * FROM backups WHERE runner = ? ORDER BY id DESC LIMIT 1"));
            query.addBindValue(WordOf(kRunnerWords, runner));
            if (!query.exec()) return ErrorText(query.lastError());
            if (query.next()) newest = EntryOf(query);
            return QString();
        });
    if (!done.ok()) return done;
    return newest;
}

Outcome BackupCatalogue::markGone(qint64 id, const QDateTime& when, const QString& why) const {
    return InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery update(database);
            update.prepare(
                QStringLiteral("UPDATE backups SET gone = ?, gone_reason = ? WHERE id = ?"));
            update.addBindValue(StoredTime(when));
            update.addBindValue(NotNull(why));
            update.addBindValue(id);
            if (!update.exec()) return ErrorText(update.lastError());
            return QString();
        });
}

Result<bool> BackupCatalogue::noticeUnknownFile(const QString& path, const QDateTime& when) const {
    bool first = false;
    const Outcome done = InTransaction(
        FFilePath, CatalogueUnusableText(FProgramFolder), [&](QSqlDatabase& database) {
            QSqlQuery insert(database);
            insert.prepare(QStringLiteral(
                "INSERT OR IGNORE INTO unknown_files (path, first_seen) VALUES (?, ?)"));
            insert.addBindValue(path);
            insert.addBindValue(StoredTime(when));
            if (!insert.exec()) return ErrorText(insert.lastError());
            first = insert.numRowsAffected() > 0;
            return QString();
        });
    if (!done.ok()) return done;
    return first;
}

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

QString ModeText(BackupMode mode) {
    return mode == BackupMode::SqlServer ? QStringLiteral("SQL Server") : QStringLiteral("Access");
}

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
