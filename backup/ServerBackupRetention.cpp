/*
 * Removes SQL Server backups beyond the newest keep by asking the server itself. It connects to
 * master and lists the backup's folder through the server. It then gives the shared retention rule
 * callbacks that judge paths by name and delete through a server statement. Opening, listing and
 * deleting all go through AskServer, which turns exceptions into failure outcomes, so an error
 * ends the run with a report instead of a throw.
 */
#include "ServerBackupRetention.h"

#include <QSqlQuery>
#include <algorithm>
#include <exception>

#include "BackupRetention.h"
#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ServerFolders.h"
#include "ServerPaths.h"
#include "StartupRules.h"
#include "ThreadSqlConnection.h"

QString ServerSilentText(int seconds) {
    return QStringLiteral("服务器 %1 秒没有应答").arg(seconds);
}

namespace {
// The server's own words for what went wrong, or that it said nothing.
template <typename Work>
Outcome AskServer(int boundSeconds, Work&& work) {
    try {
        work();
        return {};
    } catch (const ConnectionFailed& error) {
        // A lost connection reads as the server being silent for the bound, with the driver's
        // words in brackets, e.g. a bound of 30 gives "服务器 30 秒没有应答（…）".
        return Failure(ServerSilentText(boundSeconds) + QStringLiteral("（") + error.message() +
                       QStringLiteral("）"));
    } catch (const DatabaseRoutineError& error) {
        return Failure(error.message());
    } catch (const std::exception& error) {
        return Failure(QString::fromLocal8Bit(error.what()));
    }
}
}  // namespace

RetentionReport KeepNewestServerBackups(const BackupCatalogue& catalogue,
                                        const SqlServerLogin& login, const QString& backupFile,
                                        int keep, int boundSeconds, const QDateTime& now) {
    RetentionReport report;
    ThreadSqlConnection connection;
    SetSqlServerConnection(login.DBPassword, login.DBUser, login.DBServer, QStringLiteral("master"),
                           connection.database());
    report.outcome =
        AskServer(boundSeconds, [&] { OpenSqlServerConnection(connection.database()); });
    // Without an open connection there is nothing to list or delete, so the failed outcome is
    // returned as it stands.
    if (!report.outcome.ok()) return report;
    const QSqlDriver* driver = connection.database().driver();
    const QString folder = FolderPart(backupFile);
    QStringList names;
    // Reused after each delete; names is cleared first so it always holds the folder as the server
    // last listed it.
    const auto list = [&] {
        return AskServer(boundSeconds, [&] {
            names.clear();
            for (const ServerFolderEntry& entry :
                 ServerFolderEntries(driver, folder, nullptr, boundSeconds))
                if (entry.isFile) names << entry.name;
        });
    };
    report.outcome = list();
    if (!report.outcome.ok()) return report;

    QSqlQuery query(connection.database());
    BackupFolderAccess access;
    // Paths are compared exactly as the server spells them, case included.
    access.samePath = [](const QString& a, const QString& b) { return a == b; };
    access.sameFolder = [](const QString& a, const QString& b) {
        return FolderPart(a) == FolderPart(b);
    };
    // A catalogue row is present when its file name appears in the last listing of this one
    // folder.
    access.isPresent = [&](const CatalogueEntry& row) {
        return names.contains(FileNamePart(row.path));
    };
    // Only names following this program's SQL Server backup naming are offered for deletion, each
    // joined to the folder.
    access.backupNamedFiles = [&] {
        QStringList paths;
        for (const QString& name : names)
            if (IsOwnBackupName(name, BackupKind::SqlServer)) paths << folder + name;
        return paths;
    };
    access.remove = [&](const QString& path) {
        Outcome done = AskServer(boundSeconds, [&] {
            RunSqlText(DeleteBackupFileStatement(path), SqlTextMode::RunToEnd, query, nullptr, {},
                       boundSeconds);
        });
        // The folder is listed again so the check below sees it as it is after the delete.
        if (done.ok()) done = list();
        // The procedure says nothing when it leaves a file alone: the folder tells.
        if (done.ok() && names.contains(FileNamePart(path)))
            done = Failure(QStringLiteral("服务器没有删除：") + path);
        return done;
    };
    RetentionReport kept =
        KeepNewestBackups(catalogue, BackupMode::SqlServer, backupFile, keep, access, now);
    return kept;
}
