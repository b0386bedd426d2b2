/*
 * Brings a catalogue file's tables to the schema this program knows before the file is read or
 * written. VersionOf works out the file's version, PrepareCatalogue compares it with the schema's
 * version, and UpgradeFrom adds whatever came later and then stamps the new version. Every step
 * returns an empty text on success or the error text; callers treat an empty text as success.
 */
#include "CatalogueSchema.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace catalogue_schema {

namespace {

constexpr char kVersionKey[] = "schema_version";

// Never returns an empty text: an error with no message becomes "未知错误", so callers that test for
// emptiness still see the failure.
QString ErrorOf(const QSqlQuery& query) {
    const QString text = query.lastError().text().trimmed();
    return text.isEmpty() ? QStringLiteral("未知错误") : text;
}

QString Run(QSqlDatabase& database, const QString& statement) {
    QSqlQuery query(database);
    return query.exec(statement) ? QString() : ErrorOf(query);
}

QString ColumnText(const Column& column) {
    return QStringLiteral("%1 %2").arg(QLatin1String(column.name),
                                       QLatin1String(column.declaration));
}

QString CreateTable(const Table& table, const char* create = "CREATE TABLE") {
    QStringList columns;
    for (const Column& column : table.columns) columns.append(ColumnText(column));
    return QStringLiteral("%1 %2 (%3)")
        .arg(QLatin1String(create), QLatin1String(table.name), columns.join(QStringLiteral(", ")));
}

// Sets whyNot only when the lookup fails. Callers detect a failure by a non-empty whyNot, so it
// must be empty on entry.
bool HasTable(QSqlDatabase& database, const char* name, QString* whyNot) {
    QSqlQuery query(database);
    query.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    query.addBindValue(QLatin1String(name));
    if (!query.exec()) {
        *whyNot = ErrorOf(query);
        return false;
    }
    return query.next();
}

// Creates the meta table if it is absent, so a version 1 file that never had one can be stamped.
// OR REPLACE overwrites an earlier version row whose key conflicts.
QString StampVersion(QSqlDatabase& database, int version) {
    const QString why = Run(database, CreateTable(kMetaTable, "CREATE TABLE IF NOT EXISTS"));
    if (!why.isEmpty()) return why;
    QSqlQuery stamp(database);
    stamp.prepare(
        QStringLiteral("INSERT OR REPLACE INTO %1 (%2, %3) VALUES (?, ?)")
            .arg(QLatin1String(kMeta), QLatin1String(column::kKey), QLatin1String(column::kValue)));
    stamp.addBindValue(QLatin1String(kVersionKey));
    stamp.addBindValue(QString::number(version));
    return stamp.exec() ? QString() : ErrorOf(stamp);
}

// The version of the file and whether it says so itself; version -1 when
// it cannot be read, with why on whyNot.
struct FileVersion {
    int version = -1;
    bool stamped = false;
};

// With no meta table the version is inferred: a backups table means version 1, and no backups
// table means an empty file, version 0. Either way the result is unstamped.
FileVersion VersionOf(QSqlDatabase& database, QString* whyNot) {
    const bool hasMeta = HasTable(database, kMeta, whyNot);
    if (!whyNot->isEmpty()) return {};
    if (!hasMeta) {
        const bool hasBackups = HasTable(database, kBackups, whyNot);
        if (!whyNot->isEmpty()) return {};
        return {hasBackups ? 1 : 0, false};
    }
    QSqlQuery query(database);
    query.prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?")
            .arg(QLatin1String(column::kValue), QLatin1String(kMeta), QLatin1String(column::kKey)));
    query.addBindValue(QLatin1String(kVersionKey));
    if (!query.exec()) {
        *whyNot = ErrorOf(query);
        return {};
    }
    bool number = false;
    // A meta table without the version key reads as 0, which falls into the error below, as does a
    // value that is not a number.
    const int version = query.next() ? query.value(0).toString().toInt(&number) : 0;
    if (!number || version < 1) {
        *whyNot = QStringLiteral("备份记录的版本无法识别（%1 表中没有有效的 %2）")
                      .arg(QLatin1String(kMeta), QLatin1String(kVersionKey));
        return {};
    }
    return {version, true};
}

// Every table and column of schema that came after version from, then the
// stamp.
QString UpgradeFrom(QSqlDatabase& database, int from, const Schema& schema) {
    // Going from version 1 to 3, a table whose since is 2 is created whole. In an older table,
    // only columns whose since is 2 or 3 are added.
    for (const Table& table : schema.tables) {
        if (table.since > from) {
            const QString why = Run(database, CreateTable(table));
            if (!why.isEmpty()) return why;
            continue;
        }
        for (const Column& column : table.columns) {
            if (column.since <= from) continue;
            const QString why =
                Run(database, QStringLiteral("ALTER TABLE %1 ADD COLUMN %2")
                                  .arg(QLatin1String(table.name), ColumnText(column)));
            if (!why.isEmpty()) return why;
        }
    }
    return StampVersion(database, schema.version);
}

}  // namespace

QString NewerCatalogueText(int version, int known) {
    return QStringLiteral(
               "备份记录是较新版本的程序建立的（第 %1 版，本程序只认识到第 %2 版），"
               "本程序不改动它；请升级本程序")
        .arg(version)
        .arg(known);
}

// A file newer than the schema is refused for writing but allowed to be read. Its columns are then
// read as they are.
QString PrepareCatalogue(QSqlDatabase& database, CatalogueUse use, const Schema& schema) {
    QString why;
    const FileVersion file = VersionOf(database, &why);
    if (file.version < 0) return why;
    if (file.version > schema.version)
        return use == CatalogueUse::Write ? NewerCatalogueText(file.version, schema.version)
                                          : QString();
    // An older file is brought up to date even to be read, since the reads
    // name the columns of this version.
    if (file.version < schema.version) return UpgradeFrom(database, file.version, schema);
    // Version 1 made before the version was kept gets its stamp with the
    // first write; a read leaves the file as it is (it may be read-only).
    if (use == CatalogueUse::Write && !file.stamped) return StampVersion(database, schema.version);
    return {};
}

}  // namespace catalogue_schema
