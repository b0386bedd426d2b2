#pragma once

#include <QString>
#include <functional>
#include <memory>

#include "BackupSets.h"
#include "ServerFileBrowser.h"
#include "StartupRules.h"

class QSqlDriver;
class ThreadSqlConnection;

// The SQL Server page's pickers ask the server itself for its drives,
// folders, default backup folder and backup history, on a connection of
// their own made with the window's login on first use and closed with this
// object. Used on one thread, never the window's (BackgroundServerFileBrowser
// asks it); every question is bounded by listingSeconds, and a refusal comes
// back as the server's words for the picker to show, a failed connection as
// its cause, a server that stays silent for the bound as its silence. A silent server is not asked
// again: each further question would keep the person waiting as long. The history's sets are marked
// with what the backup catalogue of programFolder knows of them.
class SqlServerFileBrowser : public ServerFileBrowser {
  public:
    SqlServerFileBrowser(const SqlServerLogin& login, const QString& database,
                         const QString& programFolder, int listingSeconds = kListingSeconds);
    ~SqlServerFileBrowser() override;

    QString startFolder(const QString& fieldFolder, ServerRefusal& refusal) override;
    ServerListing drives() override;
    ServerListing folder(const QString& folder, bool withFiles) override;
    QString parentOf(const QString& folder) override;
    ServerHistory history() override;

  private:
    // The open connection's driver; throws DatabaseRoutineError when the
    // login fails.
    const QSqlDriver* Driver();
    // Runs one question of the server's; what kept it from being answered.
    ServerRefusal Ask(const std::function<void()>& question);

    const SqlServerLogin FLogin;
    const QString FDatabase;
    const QString FProgramFolder;
    const int FListingSeconds;
    // Set once the server has let a question pass its bound unanswered.
    bool FSilent = false;
    std::unique_ptr<ThreadSqlConnection> FConnection;
    QString FLoginFailure;
};

// The folder above a server folder: "D:\bak\sub" gives "D:\bak\", "D:\" and
// "\\srv\share" give nothing (the drives are above them).
QString ServerParentFolder(const QString& folder);
