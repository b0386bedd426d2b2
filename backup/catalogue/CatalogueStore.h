#pragma once

// The SQLite file under the catalogue: its schema, one connection and one
// transaction per call, and how values are stored, shared by the rows of
// backups and of their second copies.

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <atomic>
#include <functional>

#include "BackupCatalogue.h"

namespace catalogue_store {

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

inline constexpr const char* kSchema[] = {
    "CREATE TABLE IF NOT EXISTS backups ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " mode TEXT NOT NULL,"
    " database TEXT NOT NULL,"
    " path TEXT NOT NULL,"
    " position INTEGER NOT NULL,"
    " started TEXT,"
    " finished TEXT,"
    " server_finished TEXT,"
    " size INTEGER,"
    " sha256 TEXT,"
    " server_checksums INTEGER NOT NULL DEFAULT 0,"
    " proof TEXT NOT NULL,"
    " reason TEXT,"
    " notes TEXT,"
    " runner TEXT NOT NULL,"
    " gone TEXT,"
    " gone_reason TEXT)",
    // A second copy names its backup's row; the backup's row never goes, it
    // is only marked gone, so the reference always holds.
    "CREATE TABLE IF NOT EXISTS second_copies ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " backup_id INTEGER NOT NULL REFERENCES backups(id),"
    " target TEXT NOT NULL,"
    " name TEXT NOT NULL,"
    " location TEXT NOT NULL,"
    " started TEXT,"
    " finished TEXT,"
    " size INTEGER,"
    " sha256 TEXT,"
    " proof TEXT NOT NULL,"
    " reason TEXT,"
    " gone TEXT,"
    " gone_reason TEXT)",
    "CREATE TABLE IF NOT EXISTS unknown_files ("
    " path TEXT PRIMARY KEY,"
    " first_seen TEXT NOT NULL)",
};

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

// Opens the catalogue (made when missing), runs work in one transaction
// and commits it. work returns an empty text when done, otherwise why not,
// and the transaction is then rolled back.
inline Outcome InTransaction(const QString& filePath, const QString& unusable,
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
            for (const char* statement : kSchema)
                if (why.isEmpty() && !setup.exec(QString::fromLatin1(statement)))
                    why = ErrorText(setup.lastError());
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
