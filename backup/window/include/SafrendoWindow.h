#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "BackupCatalogue.h"
#include "BackupFolderSettings.h"
#include "BackupSets.h"
#include "DatabaseRoutines.h"
#include "RunningSqlWork.h"
#include "SafrendoDialogs.h"
#include "StartupRules.h"
#include "StatusPane.h"
#include "WindowThread.h"

class QCloseEvent;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QGroupBox;
class AccessCopyWorker;
class SecondCopyWorker;
enum class AccessCopyKind;
class ThreadSqlConnection;

// How long the window waits on the server: for the start-up query, and for
// running backups and restores to end after a close cancelled them.
struct SqlWaits {
    int startupLoginSeconds = kLoginTimeoutSeconds;
    int startupQuerySeconds = kLoginTimeoutSeconds;
    int closeWaitMs = 10000;
    // How long the SQL Server page's pickers wait on each listing.
    int pickerListingSeconds = kListingSeconds;
};

// The one window of Safrendo: the SQL Server page and the Access page, the
// status pane every operation reports to, and the start-up that fills them
// from MySet.ini. The designed form TMainFrm: it carries the designed name
// MainFrm as objectName, as its controls carry theirs.
class SafrendoWindow : public QWidget {
    Q_OBJECT
  public:
    // programFolder ends in "/" and holds MySet.ini and database/. dialogs
    // answers the pickers and error boxes; null means the desktop's own.
    explicit SafrendoWindow(const QString& programFolder,
                            std::shared_ptr<SafrendoDialogs> dialogs = nullptr,
                            QWidget* parent = nullptr, SqlWaits waits = {});
    ~SafrendoWindow() override;

    // Set once by start-up and never changed; the SQL Server start buttons
    // hand copies to their workers.
    const SqlServerLogin& login() const { return FLogin; }
    const QString& catalog() const { return FDBCatalog; }

    // The controls; each carries its designed name (RzEdit5 ...) as objectName.
    QTabWidget* pages;
    QWidget* sqlServerPage;
    QGroupBox* sqlBackupGroup;
    QLabel* sqlBackupFolderLabel;
    QLineEdit* sqlBackupFolderEdit;
    QPushButton* sqlBackupFolderButton;
    QGroupBox* sqlRestoreGroup;
    QLabel* databaseNameLabel;
    QLineEdit* databaseNameEdit;
    QLabel* dataFilePathLabel;
    QLineEdit* dataFilePathEdit;
    QLabel* restoreFileLabel;
    QLineEdit* restoreFileEdit;
    QPushButton* restoreFileButton;
    QLabel* sqlGaugeLabel;
    QProgressBar* sqlGauge;
    QPushButton* sqlBackupButton;
    QPushButton* sqlRestoreButton;
    QWidget* accessPage;
    QGroupBox* accessBackupGroup;
    QLabel* accessDataFileLabel;
    QLineEdit* accessDataFileEdit;
    QLabel* accessBackupFolderLabel;
    QLineEdit* accessBackupFolderEdit;
    QPushButton* accessBackupFolderButton;
    QGroupBox* accessRestoreGroup;
    QLabel* accessRestoreFileLabel;
    QLineEdit* accessRestoreFileEdit;
    QPushButton* accessRestoreFileButton;
    QLabel* accessRestoreTargetLabel;
    QLineEdit* accessRestoreTargetEdit;
    QLabel* accessProgressLabel;
    QProgressBar* accessProgressBar;
    QPushButton* accessBackupButton;
    QPushButton* accessRestoreButton;
    QStatusBar* statusBar;
    StatusPane* statusPane;

    // True while a backup's second copy runs.
    bool secondCopyRunning() const { return !FSecondCopy.isNull(); }
    // True while an Access copy runs.
    bool accessCopyRunning() const { return !FAccessCopy.isNull(); }
    // True while a SQL Server backup or restore started here runs.
    bool sqlWorkRunning() const { return FSqlWork.anyRunning(); }

  public slots:
    void sqlBackupFolderButtonClick();
    void accessBackupFolderButtonClick();
    void accessRestoreFileButtonClick();
    void restoreFileButtonClick();
    void accessBackupButtonClick();
    void accessRestoreButtonClick();
    void sqlBackupButtonClick();
    void sqlRestoreButtonClick();

  signals:
    // An Access copy has ended and its text is in the status pane.
    void accessCopyEnded();
    // A backup's second copy has ended and its text is in the status pane.
    void secondCopyEnded();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void CreateControls();
    void FormCreate();
    // Saves the two backup folders; false (with the error shown) when
    // MySet.ini cannot be written, so the window stays open.
    bool FormCloseQuery();
    // Saves the folder of the page whose backup or restore has just started
    // (BackupFolderSettings.h); a failure is shown as the close shows it,
    // and the work goes on.
    void SaveFolderOnStart(const SettingsKey& key, const QString& folder);
    // Shows why MySet.ini could not be written, once per window; false when
    // it had been shown already.
    bool ShowSettingsNotSaved(const QString& reason);
    // Opens the window's own connection to the master catalog and reads the
    // server's data-file path of the database into dataFilePathEdit.
    void ConnectAndShowDataFilePath();
    std::optional<QString> BrowseFolder(const QString& startFolder);
    // What the SQL Server pickers ask the server through.
    std::unique_ptr<ServerFileBrowser> ServerBrowser();
    // Asks for an existing file (the picker starts at the one chosen last)
    // and puts the choice into edit.
    void ChooseFileInto(const QString& filter, QLineEdit* edit);
    // The catalogue's Access backups that can be restored, to pick one from;
    // false when there are none to offer, or the person asked for the file
    // picker instead.
    bool PickKnownAccessBackup();
    // An error box owned by the window.
    void ShowError(const QString& text);
    // Runs change(window) later on the window's thread: how the views of the
    // copies hand their reports over.
    template <class Change>
    static void Post(SafrendoWindow* window, Change change) {
        PostToWindow(window, [window, change] { change(window); });
    }
    // The Access copy's view: hands each report to this window's thread.
    class AccessCopyOnWindow;
    void StartAccessCopy(AccessCopyKind kind, const QString& source, const QString& target,
                         const QString& safetyCopy = {});
    // After a proven backup (its row, BackupToCopy), when the settings ask
    // for one: its second copy, its progress in gauge.
    class SecondCopyOnWindow;
    void StartSecondCopy(const Result<CatalogueEntry>& backup, QProgressBar* gauge);
    // Cancels a second copy still running and waits for it.
    void StopSecondCopy();

    const QString FProgramFolder;
    std::shared_ptr<SafrendoDialogs> FDialogs;
    SqlServerLogin FLogin;
    // The catalog of the window's own connection.
    QString FDBCatalog;
    // startupConnection, the window's own SQL Server connection; kept open (or
    // closed) as start-up left it, for the life of the window.
    std::unique_ptr<ThreadSqlConnection> startupConnection;
    // OpenDialog1 remembers its last file between uses.
    QString FLastOpenedFile;
    // The backup set picked from the server's history with the restore
    // file; forgotten as soon as restoreFileEdit is changed otherwise.
    ServerBackupChoice FRestoreSet;
    QPointer<AccessCopyWorker> FAccessCopy;
    QPointer<SecondCopyWorker> FSecondCopy;
    const SqlWaits FWaits;
    RunningSqlWork FSqlWork;
    // Set while a close waits for cancelled workers to end.
    bool FClosing = false;
    // The settings could not be written on an earlier close or start and the
    // user was told: a later close that fails again closes anyway, losing
    // them, and a later start says nothing more.
    bool FSettingsWriteErrorShown = false;
};
