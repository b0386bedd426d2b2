// The SQL Server side of the main window: its own connection at start-up and
// the two start buttons of the SQL Server page, which hand copies of the login
// to workers that report back into the status pane and the gauge.
#include <QLabel>
#include <QLineEdit>
#include <QVariant>

#include "BackupWorker.h"
#include "DatabaseRoutines.h"
#include "OdbcStatement.h"
#include "RestoreWorker.h"
#include "SafrendoWindow.h"
#include "SecondCopyRun.h"
#include "SqlServerConnection.h"
#include "SqlWorkWindowView.h"
#include "TextRules.h"
#include "ThreadSqlConnection.h"

namespace {

// Blanks and control characters at either end go, as the original's trim did.
QString TrimBlanksAndControls(const QString& text) {
    return trimmedBlankAndControl(QStringView(text)).toString();
}

}  // namespace

void SafrendoWindow::ConnectAndShowDataFilePath() {
    startupConnection = std::make_unique<ThreadSqlConnection>();
    QSqlDatabase& connection = startupConnection->database();
    // What went wrong, named in the status line: the name, the instance, the
    // port, the network, the login, the database or a server that stopped
    // answering.
    const ConnectionCheckResult opened =
        OpenSqlServer(connection, FLogin, FDBCatalog, FWaits.startupLoginSeconds);
    if (opened.verdict != ConnectionVerdict::Connected) {
        // The query would only fail again on the same connection; the rest of
        // start-up still runs so the window opens whole.
        statusPane->setText(StartupConnectionText(opened));
        return;
    }
    ConnectionCheckResult failure = opened;
    failure.database = QString::fromUtf16(kDatabaseName);
    try {
        // Bounded like the login: a server that takes the login and then
        // never answers must not keep the window from opening.
        dataFilePathEdit->setText(
            FirstRowText(connection.driver(), DataFilePathQuery(QString::fromUtf16(kDatabaseName)),
                         QStringLiteral("filename"), FWaits.startupQuerySeconds));
        if (dataFilePathEdit->text().isEmpty()) {
            failure.verdict = ConnectionVerdict::DatabaseMissing;
            statusPane->setText(StartupConnectionText(failure));
        }
    } catch (const ConnectionFailed&) {
        failure.verdict = ConnectionVerdict::QueryNotAnswered;
        failure.boundSeconds = FWaits.startupQuerySeconds;
        statusPane->setText(StartupConnectionText(failure));
    } catch (const DatabaseRoutineError& error) {
        ShowError(error.message());
    }
}

void SafrendoWindow::sqlBackupButtonClick() {
    const QString backupFolder = sqlBackupFolderEdit->text();
    if (backupFolder.isEmpty()) {
        statusPane->setText(SqlBackupPathEmptyText());
        return;
    }
    // No free-space figure is known for the server's folder, so none is given.
    auto view = std::make_shared<SqlWorkWindowView>(statusPane, sqlGauge);
    auto* backup = new BackupWorker(view, FLogin, QString::fromUtf16(kDatabaseName), backupFolder);
    view->whenProven([window = QPointer<SafrendoWindow>(this),
                      file = backup->backupFile()](const std::optional<CatalogueEntry>& row) {
        if (window) window->StartSecondCopy(BackupToCopy(row, file), window->sqlGauge);
    });
    backup->setCatalogue(FProgramFolder, BackupRunner::Window);
    FSqlWork.add(backup);
    backup->start();
    // After the start, so a box about the settings never holds the backup up.
    SaveFolderOnStart(kSqlBakPath, backupFolder);
}

void SafrendoWindow::sqlRestoreButtonClick() {
    if (restoreFileEdit->text().isEmpty()) {
        statusPane->setText(QString::fromUtf16(u"数据库恢复路径不能为空！"));
        return;
    }
    auto view = std::make_shared<SqlWorkWindowView>(
        statusPane, nullptr, [window = QPointer<SafrendoWindow>(this)](const QString& question) {
            // Restoring without a way back is never the default.
            return window && window->FDialogs->confirm(window, question, false);
        });
    const QString backupFile = TrimBlanksAndControls(restoreFileEdit->text());
    // A set picked from the server's history (forgotten once the path was
    // edited); without one the restore takes the newest set of the database.
    const int position = FRestoreSet.position;
    auto* restore =
        new RestoreWorker(std::move(view), TrimBlanksAndControls(databaseNameEdit->text()),
                          TrimBlanksAndControls(dataFilePathEdit->text()), backupFile, FLogin,
                          FProgramFolder, position, FRestoreSet.finishDate);
    QString starting = QString::fromUtf16(u"数据库备份进行中，请稍后...");
    // The person sees which of the file's sets is about to replace the database.
    if (position > 0)
        starting += QStringLiteral("（将还原") + RestoreSetText(position, FRestoreSet.finishDate) +
                    QStringLiteral("）");
    statusPane->setText(starting);
    FSqlWork.add(restore);
    restore->start();
    SaveFolderOnStart(kSqlBakPath, sqlBackupFolderEdit->text());
}
