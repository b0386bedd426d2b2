#include "BackupCatalogue.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>
#include <atomic>
#include <functional>
#include <utility>

namespace {

// The words stored for each value: readable in the sqlite3 shell, and kept
// when an enumeration gains a value.
template <typename Enum>
struct StoredWords {
    Enum value;
    const char* word;
};

constexpr StoredWords<BackupMode> kModeWords[] = {
    {BackupMode::SqlServer, "sqlserver"},
    {BackupMode::Access, "access"},
};
constexpr StoredWords<BackupProof> kProofWords[] = {
    {BackupProof::Proven, "proven"},
    {BackupProof::Refused, "refused"},
    {BackupProof::Failed, "failed"},
    {BackupProof::NotChecked, "not checked"},
};
constexpr StoredWords<BackupRunner> kRunnerWords[] = {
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
QVariant StoredTime(const QDateTime& time) {
    if (!time.isValid()) return QVariant(QMetaType::fromType<QString>());
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QDateTime ReadTime(const QVariant& stored) {
    if (stored.isNull()) return {};
    return QDateTime::fromString(stored.toString(), Qt::ISODateWithMs).toLocalTime();
}

// An empty text, never SQL's NULL (a null QString binds as NULL).
QString NotNull(const QString& text) {
    return text.isNull() ? QStringLiteral("") : text;
}

QVariant TextOrNull(const QString& text) {
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

constexpr const char* kSchema[] = {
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

QString ErrorText(const QSqlError& error) {
    QString text = error.text().trimmed();
    if (text.isEmpty()) text = QStringLiteral("未知错误");
    return text;
}

// Opens the catalogue (made when missing), runs work in one transaction
// and commits it. work returns an empty text when done, otherwise why not,
// and the transaction is then rolled back.
Outcome InTransaction(const QString& filePath, const QString& unusable,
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
