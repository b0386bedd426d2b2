#pragma once

// The SQLite file under the catalogue: one connection and one transaction
// per call, how values are stored, and the statements built from the
// columns' names (CatalogueSchema.h), shared by the rows of backups and of
// their second copies.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>

#include "BackupCatalogue.h"
#include "CatalogueSchema.h"

namespace catalogue_store {

using namespace catalogue_schema;

// The words stored for each value: readable in the sqlite3 shell, and kept
// when an enumeration gains a value.
template <typename Enum>
struct StoredWords {
    Enum value;
    const char* word;
};

inline constexpr StoredWords<BackupMode> kModeWords[] = {
    {BackupMode::SqlServer, "sqlserver"},
    {BackupMode::Access, "access"},
};
inline constexpr StoredWords<BackupProof> kProofWords[] = {
    {BackupProof::Proven, "proven"},
    {BackupProof::Refused, "refused"},
    {BackupProof::Failed, "failed"},
    {BackupProof::NotChecked, "not checked"},
};
inline constexpr StoredWords<BackupRunner> kRunnerWords[] = {
    {BackupRunner::Window, "window"},
    {BackupRunner::Nightly, "nightly"},
    {BackupRunner::Restore, "restore"},
};

template <typename Enum, size_t N>
QString WordOf(const StoredWords<Enum> (&words)[N], Enum value) {
    for (const auto& entry : words)
        if (entry.value == value) return QString::fromLatin1(entry.word);
    return {};
}

template <typename Enum, size_t N>
Enum ValueOf(const StoredWords<Enum> (&words)[N], const QString& word, Enum otherwise) {
    for (const auto& entry : words)
        if (word == QLatin1String(entry.word)) return entry.value;
    return otherwise;
}

// Times are stored with their offset from UTC, so a row reads the same
// after a change of time zone and sorts as text within one zone.
inline QVariant StoredTime(const QDateTime& time) {
    if (!time.isValid()) return QVariant(QMetaType::fromType<QString>());
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

inline QDateTime ReadTime(const QVariant& stored) {
    if (stored.isNull()) return {};
    return QDateTime::fromString(stored.toString(), Qt::ISODateWithMs).toLocalTime();
}

// An empty text, never SQL's NULL (a null QString binds as NULL).
inline QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

inline QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// A row's values by column, for the statements built from the names.
using ColumnValues = QList<std::pair<const char*, QVariant>>;

// The names of values' columns, each put into pattern ("%1", "%1 = ?").
inline QString NameList(const ColumnValues& values, const char* pattern) {
    QStringList names;
    for (const auto& value : values)
        names.append(QString::fromLatin1(pattern).arg(QLatin1String(value.first)));
    return names.join(QStringLiteral(", "));
}

// "<verb> table (a, b) VALUES (?, ?)" with values bound, ready to exec.
inline void PrepareInsert(QSqlQuery& query, const char* table, const ColumnValues& values,
                          const char* verb = "INSERT INTO") {
    query.prepare(QStringLiteral("%1 %2 (%3) VALUES (%4)")
                      .arg(QLatin1String(verb), QLatin1String(table), NameList(values, "%1"),
                           QStringList(values.size(), QStringLiteral("?")).join(", ")));
    for (const auto& value : values) query.addBindValue(value.second);
}

// "UPDATE table SET a = ?, b = ? WHERE <where>" with values bound; the
// caller binds the condition's values after them.
inline void PrepareUpdate(QSqlQuery& query, const char* table, const ColumnValues& values,
                          const QString& where) {
    query.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                      .arg(QLatin1String(table), NameList(values, "%1 = ?"), where));
    for (const auto& value : values) query.addBindValue(value.second);
}

// Rows in the order they were made, newest first: a clock set back or
// forward between two rows cannot reorder them.
inline QString NewestFirst() {
    return QStringLiteral("ORDER BY %1 DESC").arg(QLatin1String(column::kId));
}

inline QString WhereIdIs() {
    return QStringLiteral("%1 = ?").arg(QLatin1String(column::kId));
}

// What marks a row gone: when, and why.
inline ColumnValues GoneValues(const QDateTime& when, const QString& why) {
    return {{column::kGone, StoredTime(when)}, {column::kGoneReason, NotNull(why)}};
}

inline QVariant ColumnOf(const QSqlQuery& row, const char* column) {
    return row.value(QLatin1String(column));
}

inline QVariant SizeOrNull(qint64 size) {
    return size < 0 ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(qlonglong(size));
}

inline qint64 ReadSize(const QVariant& stored) {
    return stored.isNull() ? -1 : stored.toLongLong();
}

inline QVariant DigestOrNull(const QByteArray& sha256) {
    return TextOrNull(QString::fromLatin1(sha256.toHex()));
}

inline QByteArray ReadDigest(const QVariant& stored) {
    return QByteArray::fromHex(stored.toString().toLatin1());
}

// One connection for one call, on the calling thread, removed when done.
class CatalogueConnection {
  public:
    explicit CatalogueConnection(const QString& filePath)
        : FName(QStringLiteral("backup-catalogue-%1").arg(++FCount)) {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        database.setDatabaseName(filePath);
        // The window and a nightly run may write at the same moment: the
        // second waits for the first rather than failing.
        database.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    }
    ~CatalogueConnection() { QSqlDatabase::removeDatabase(FName); }
    CatalogueConnection(const CatalogueConnection&) = delete;
    CatalogueConnection& operator=(const CatalogueConnection&) = delete;

    QSqlDatabase database() const { return QSqlDatabase::database(FName, false); }

  private:
    static inline std::atomic<int> FCount{0};
    const QString FName;
};

inline QString ErrorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("未知错误");
    return text;
}

// Opens the catalogue (made when missing, brought up to date as use
// allows), runs work in one transaction and commits it. work returns an
// empty text when done, otherwise why not, and the transaction is then
// rolled back.
inline Outcome InTransaction(const QString& filePath, const QString& unusable,
                             catalogue_schema::CatalogueUse use,
                             const std::function<QString(QSqlDatabase&)>& work) {
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        return Failure(unusable +
                       QStringLiteral("没有 Qt 的 SQLite 驱动（Debian 软件包 libqt6sql6-sqlite）"));
    QString why;
    {
        const CatalogueConnection connection(filePath);
        QSqlDatabase database = connection.database();
        if (!database.open()) return Failure(unusable + ErrorText(database.lastError()));
        QSqlQuery setup(database);
        // A backup's row must survive a power cut that comes right after it.
        setup.exec(QStringLiteral("PRAGMA synchronous = FULL"));
        if (!database.transaction()) {
            why = ErrorText(database.lastError());
        } else {
            why = catalogue_schema::PrepareCatalogue(database, use);
            if (why.isEmpty()) why = work(database);
            if (why.isEmpty() && !database.commit()) why = ErrorText(database.lastError());
            if (!why.isEmpty()) database.rollback();
        }
        setup.finish();
        database.close();
    }
    return why.isEmpty() ? Outcome() : Failure(unusable + why);
}

}  // namespace catalogue_store
