/*
 * Lets a picker walk a SQL Server machine's drives, folders and backup history. Everything is read
 * through one connection to master that Driver makes on first use and keeps. Each listing catches
 * the server's refusal and returns it as the result's refusal text rather than throwing, so the
 * picker can show it and carry on. ServerParentFolder supplies the step up and stops at drive and
 * share roots.
 */
#include "SqlServerFileBrowser.h"

#include <QRegularExpression>

#include "FunctionUnit.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "ServerFolders.h"
#include "ServerPaths.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"
#include "BackupSets.h"

SqlServerFileBrowser::SqlServerFileBrowser(const SqlServerLogin& login, const QString& database)
    : FLogin(login), FDatabase(database) {}

SqlServerFileBrowser::~SqlServerFileBrowser() = default;

const QSqlDriver* SqlServerFileBrowser::Driver() {
    // A login that failed once fails again: the picker is not kept waiting
    // for the login's bound at every step.
    if (!FLoginFailure.isEmpty()) throw DatabaseRoutineError(FLoginFailure);
    try {
        // The connection object is made and set up only once; opening it is asked for on every
        // call.
        if (!FConnection) {
            FConnection = std::make_unique<ThreadSqlConnection>();
            SetSqlServerConnection(FLogin.DBPassword, FLogin.DBUser, FLogin.DBServer,
                                   QStringLiteral("master"), FConnection->database());
        }
        OpenSqlServerConnection(FConnection->database());
    } catch (const DatabaseRoutineError& error) {
        // Kept so every later call fails at once with the same words.
        FLoginFailure = error.message();
        throw;
    }
    return FConnection->database().driver();
}

QString SqlServerFileBrowser::startFolder(const QString& fieldFolder, QString& refusal) {
    // A folder typed in the field wins, trimmed. Only an empty field costs a trip to the server
    // for its default backup folder, which depends on its major version.
    if (!fieldFolder.trimmed().isEmpty()) return fieldFolder.trimmed();
    try {
        const QSqlDriver* driver = Driver();
        const int version = ServerMajorVersion(FirstRowText(
            driver, ProductVersionQuery(), QStringLiteral("ProductVersion"), kListingSeconds));
        return ServerDefaultBackupFolder(driver, version);
    } catch (const DatabaseRoutineError& error) {
        refusal = error.message();
        // An empty folder with refusal set tells the caller the server could not say where to
        // start.
        return {};
    }
}

ServerListing SqlServerFileBrowser::drives() {
    ServerListing listing;
    try {
        for (const QString& drive : ServerDrives(Driver(), nullptr))
            listing.entries.append({drive, drive, ServerEntry::Drive});
    } catch (const DatabaseRoutineError& error) {
        listing.refusal = error.message();
    }
    return listing;
}

ServerListing SqlServerFileBrowser::folder(const QString& folder, bool withFiles) {
    ServerListing listing;
    try {
        for (const ServerFolderEntry& entry : ServerFolderEntries(Driver(), folder, nullptr)) {
            // Folders always pass. Files pass only when withFiles is set and the name ends in .bak
            // in any case, e.g. "DB.BAK".
            if (entry.isFile && (!withFiles || !entry.name.endsWith(QStringLiteral(".bak"),
                                                                    Qt::CaseInsensitive)))
                continue;
            // The second field is the full path: the folder with a separator ensured, then the
            // name.
            listing.entries.append({entry.name, WithTrailingSeparator(folder) + entry.name,
                                    entry.isFile ? ServerEntry::File : ServerEntry::Folder});
        }
    } catch (const DatabaseRoutineError& error) {
        listing.refusal = error.message();
    }
    return listing;
}

QString SqlServerFileBrowser::parentOf(const QString& folder) {
    return ServerParentFolder(folder);
}

ServerHistory SqlServerFileBrowser::history() {
    ServerHistory history;
    try {
        for (const BackupHistoryEntry& entry : ServerBackupHistory(Driver(), FDatabase))
            history.records.append({entry.finishDate, entry.size, entry.file, entry.position});
    } catch (const DatabaseRoutineError& error) {
        history.refusal = error.message();
    }
    return history;
}

QString ServerParentFolder(const QString& folder) {
    QString path = folder;
    while (path.size() > 1 && (path.endsWith('\\') || path.endsWith('/'))) path.chop(1);
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:$"));
    static const QRegularExpression shareRoot(QStringLiteral("^\\\\\\\\[^\\\\]+\\\\[^\\\\]+$"));
    // Roots have no parent and give an empty string: nothing, "/", a drive such as "D:", or a
    // share such as \\host\share.
    if (path.isEmpty() || path == u"/" || driveRoot.match(path).hasMatch() ||
        shareRoot.match(path).hasMatch())
        return {};
    // Anything else takes its parent from the path with its trailing separators already gone.
    return FolderPart(path);
}
