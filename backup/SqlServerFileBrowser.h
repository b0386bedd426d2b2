#pragma once

#include <QString>
#include <memory>

#include "ServerFileBrowser.h"
#include "StartupRules.h"

class QSqlDriver;
class ThreadSqlConnection;

// The SQL Server page's pickers ask the server itself for its drives,
// folders, default backup folder and backup history, on a connection of
// their own made with the window's login on first use and closed with this
// object. Used on the window's thread while a picker is open; every question
// is bounded, and a refusal (or a failed login) comes back as the server's
// words for the picker to show.
class SqlServerFileBrowser : public ServerFileBrowser {
  public:
    SqlServerFileBrowser(const SqlServerLogin& login, const QString& database);
    ~SqlServerFileBrowser() override;

    QString startFolder(const QString& fieldFolder, QString& refusal) override;
    ServerListing drives() override;
    ServerListing folder(const QString& folder, bool withFiles) override;
    QString parentOf(const QString& folder) override;
    ServerHistory history() override;

  private:
    // The open connection's driver; throws DatabaseRoutineError when the
    // login fails.
    const QSqlDriver* Driver();

    const SqlServerLogin FLogin;
    const QString FDatabase;
    std::unique_ptr<ThreadSqlConnection> FConnection;
    QString FLoginFailure;
};

// The folder above a server folder: "D:\bak\sub" gives "D:\bak\", "D:\" and
// "\\srv\share" give nothing (the drives are above them).
QString ServerParentFolder(const QString& folder);
