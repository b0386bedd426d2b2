/*
 * Answers the SQL Server pickers' questions over a connection of its own, opened on first need.
 * Each public question runs its server calls inside Ask, which turns the exceptions they throw
 * into a ServerRefusal. Driver opens the connection and remembers a failed login. Two latches,
 * FLoginFailure and FSilent, cut short every later question, so a server that cannot be reached or
 * stays silent costs the person one wait only.
 */
#include "SqlServerFileBrowser.h"

#include <QRegularExpression>

#include "BackupNames.h"
#include "BackupSets.h"
#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "ProofStatements.h"
#include "RestoreChoices.h"
#include "ServerFolders.h"
#include "ServerPaths.h"
#include "ServerProgress.h"
#include "ThreadSqlConnection.h"

SqlServerFileBrowser::SqlServerFileBrowser(const SqlServerLogin& login, const QString& database,
                                           const QString& programFolder, int listingSeconds)
    : FLogin(login),
      FDatabase(database),
      FProgramFolder(programFolder),
      FListingSeconds(listingSeconds) {}

SqlServerFileBrowser::~SqlServerFileBrowser() = default;

const QSqlDriver* SqlServerFileBrowser::Driver() {
    // A login that failed once fails again: the picker is not kept waiting
    // for the login's bound at every step.
    if (!FLoginFailure.isEmpty()) throw DatabaseRoutineError(FLoginFailure);
    try {
        // The connection object is made once and opened again on a later call when it is not open.
        if (!FConnection) FConnection = std::make_unique<ThreadSqlConnection>();
        if (!FConnection->database().isOpen())
            OpenSqlServerConnection(FConnection->database(), FLogin, QStringLiteral("master"));
    } catch (const DatabaseRoutineError& error) {
        // Keeping the message before rethrowing lets Ask report a failed login as notConnected,
        // with its cause, instead of as a refusal or silence.
        FLoginFailure = error.message();
        throw;
    }
    return FConnection->database().driver();
}

namespace {
// The connection could not be made: said with its own cause and the wait that
// happened, which the listing's bound would not name.
ServerRefusal NotConnected(const QString& why) {
    ServerRefusal refusal;
    refusal.words = why;
    refusal.notConnected = true;
    return refusal;
}
}  // namespace

ServerRefusal SqlServerFileBrowser::Ask(const std::function<void()>& question) {
    // Once the server has been silent, every question returns the same silence at once, without
    // touching the server.
    if (FSilent) return {{}, FListingSeconds};
    if (!FLoginFailure.isEmpty()) return NotConnected(FLoginFailure);
    try {
        question();
        return {};
    } catch (const ConnectionFailed&) {
        // When the failure came from Driver's login, FLoginFailure is now set and its cause is
        // reported instead of silence.
        if (!FLoginFailure.isEmpty()) return NotConnected(FLoginFailure);
        // The bound passed (or the link went with it): the server said
        // nothing, which is no refusal.
        FSilent = true;
        return {{}, FListingSeconds};
    } catch (const DatabaseRoutineError& error) {
        if (!FLoginFailure.isEmpty()) return NotConnected(FLoginFailure);
        // Any other error is the server's refusal: its message becomes the words, with no silence.
        return {error.message(), 0};
    }
}

QString SqlServerFileBrowser::startFolder(const QString& fieldFolder, ServerRefusal& refusal) {
    // A folder typed in the field is used as it is, trimmed, and the server is not asked.
    if (!fieldFolder.trimmed().isEmpty()) return fieldFolder.trimmed();
    QString folder;
    refusal = Ask([&] {
        const QSqlDriver* driver = Driver();
        // The default backup folder is looked up by the server's major version, so the version is
        // read first over the same connection and bound.
        const int version = ServerMajorVersion(FirstRowText(
            driver, ProductVersionQuery(), QStringLiteral("ProductVersion"), FListingSeconds));
        folder = ServerDefaultBackupFolder(driver, version, FListingSeconds);
    });
    // When the server refused or was silent, folder stays empty, which leaves the picker to show
    // the drives.
    return folder;
}

ServerListing SqlServerFileBrowser::drives() {
    ServerListing listing;
    listing.refusal = Ask([&] {
        for (const QString& drive : ServerDrives(Driver(), nullptr, FListingSeconds))
            listing.entries.append({drive, drive, ServerEntry::Drive});
    });
    return listing;
}

ServerListing SqlServerFileBrowser::folder(const QString& folder, bool withFiles) {
    ServerListing listing;
    listing.refusal = Ask([&] {
        for (const ServerFolderEntry& entry :
             ServerFolderEntries(Driver(), folder, nullptr, FListingSeconds)) {
            // Folders always pass; files pass only when asked for and only when their name is of a
            // backup file type.
            if (entry.isFile && (!withFiles || !IsSqlServerBackupFileType(entry.name))) continue;
            listing.entries.append({entry.name, WithTrailingSeparator(folder) + entry.name,
                                    entry.isFile ? ServerEntry::File : ServerEntry::Folder});
        }
    });
    return listing;
}

QString SqlServerFileBrowser::parentOf(const QString& folder) {
    return ServerParentFolder(folder);
}

ServerHistory SqlServerFileBrowser::history() {
    ServerHistory history;
    QList<BackupHistoryEntry> entries;
    history.refusal =
        Ask([&] { entries = ServerBackupHistory(Driver(), FDatabase, FListingSeconds); });
    // A catalogue that cannot be read marks nothing; the history is the
    // server's and is shown all the same.
    const Result<QList<CatalogueEntry>> catalogue = CatalogueRows(FProgramFolder);
    const QList<CatalogueEntry> known =
        catalogue.ok() ? catalogue.value() : QList<CatalogueEntry>();
    // If Ask gave a refusal, entries may be empty and no records are added; otherwise each set is
    // marked by matching both its file and its position.
    for (const BackupHistoryEntry& entry : entries)
        history.records.append({entry.finishDate, entry.size, entry.file, entry.position,
                                HistoryMark(known, entry.file, entry.position)});
    return history;
}

QString ServerParentFolder(const QString& folder) {
    QString path = folder;
    while (path.size() > 1 && (path.endsWith('\\') || path.endsWith('/'))) path.chop(1);
    static const QRegularExpression driveRoot(QStringLiteral("^[A-Za-z]:$"));
    // Matches a share root such as "\\srv\share", two backslashes then exactly two names.
    static const QRegularExpression shareRoot(QStringLiteral("^\\\\\\\\[^\\\\]+\\\\[^\\\\]+$"));
    // Empty paths, "/", drive roots and share roots have nothing above them.
    if (path.isEmpty() || path == u"/" || driveRoot.match(path).hasMatch() ||
        shareRoot.match(path).hasMatch())
        return {};
    return FolderPart(path);
}
