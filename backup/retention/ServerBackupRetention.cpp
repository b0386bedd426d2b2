/*
 * Runs the catalogue's keep-newest rule against a SQL Server backup folder that only the server
 * can see. It opens a connection to master within boundSeconds, has the server list the folder,
 * and gives KeepNewestBackups a BackupFolderAccess whose callbacks answer from that listing. A
 * delete runs a server statement and then lists the folder again; a file still listed counts as
 * not deleted. Every server call goes through AskServer, so a thrown error becomes the report's
 * Failure, and a failed connection or first listing returns before anything is deleted. The names
 * list is shared by isPresent, backupNamedFiles and remove, and each successful remove refreshes
 * it.
 */
#include "ServerBackupRetention.h"

#include <QSqlQuery>
#include <algorithm>
#include <exception>

#include "BackupRetention.h"
#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "ServerFolders.h"
#include "ServerPaths.h"
#include "SqlServerConnection.h"
#include "StartupRules.h"
#include "ThreadSqlConnection.h"

namespace {
// The server's own words for what went wrong, or that it said nothing.
// A silent server's words name the bound it was given.
template <typename Work>
Outcome AskServer(Work&& work) {
    try {
        work();
        return {};
    } catch (const DatabaseRoutineError& error) {
        // The routine error keeps its own message(); any other standard exception gives its what()
        // text, decoded with the local 8-bit codec.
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
    report.outcome = AskServer([&] {
        OpenSqlServerConnection(connection.database(), login, QStringLiteral("master"),
                                boundSeconds);
    });
    // Returning here leaves deleted, foundGone and unknown empty, with only the connection's
    // reason set.
    if (!report.outcome.ok()) return report;
    const QSqlDriver* driver = connection.database().driver();
    const QString folder = FolderPart(backupFile);
    QStringList names;
    // names is cleared first, so a new listing replaces the earlier one instead of adding to it;
    // subfolders are dropped because only isFile entries are kept.
    const auto list = [&] {
        return AskServer([&] {
            names.clear();
            for (const ServerFolderEntry& entry :
                 ServerFolderEntries(driver, folder, nullptr, boundSeconds))
                if (entry.isFile) names << entry.name;
        });
    };
    report.outcome = list();
    if (!report.outcome.ok()) return report;

    // One query is reused for every delete statement on this connection.
    QSqlQuery query(connection.database());
    BackupFolderAccess access;
    // Paths are compared as exact text, case included, in the form the catalogue and the server
    // give them.
    access.samePath = [](const QString& a, const QString& b) { return a == b; };
    access.sameFolder = [](const QString& a, const QString& b) {
        return FolderPart(a) == FolderPart(b);
    };
    // Presence is checked by bare file name, because names holds only the names in the run's
    // backup folder.
    access.isPresent = [&](const CatalogueEntry& row) {
        return names.contains(FileNamePart(row.path));
    };
    access.backupNamedFiles = [&] {
        QStringList paths;
        // Only names that IsOwnBackupName accepts as SQL Server backups are returned, each joined
        // onto the folder to make a full path.
        for (const QString& name : names)
            if (IsOwnBackupName(name, BackupKind::SqlServer)) paths << folder + name;
        return paths;
    };
    access.remove = [&](const QString& path) {
        Outcome done = AskServer([&] {
            RunSqlText(DeleteBackupFileStatement(path), SqlTextMode::RunToEnd, query, nullptr, {},
                       boundSeconds);
        });
        // After a delete that reported no error, the folder is listed again so the check below
        // sees the server's current state.
        if (done.ok()) done = list();
        // The procedure says nothing when it leaves a file alone: the folder tells.
        if (done.ok() && names.contains(FileNamePart(path)))
            done = Failure(QStringLiteral("服务器没有删除：") + path);
        return done;
    };
    // KeepNewestBackups chooses what goes and calls remove for each choice; its report, with its
    // own outcome, replaces the one built here.
    RetentionReport kept =
        KeepNewestBackups(catalogue, BackupMode::SqlServer, backupFile, keep, access, now);
    return kept;
}
