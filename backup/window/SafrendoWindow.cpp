#include "SafrendoWindow.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>

#include "AccessCopy.h"
#include "AccessRestoreTarget.h"
#include "BackgroundServerFileBrowser.h"
#include "BackupNames.h"
#include "BackupProofTexts.h"
#include "CatalogueListing.h"
#include "CataloguedAccessCopy.h"
#include "ChineseDesktop.h"
#include "DesignedControls.h"
#include "RestoreChoices.h"
#include "SecondCopyRun.h"
#include "ServerPaths.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "SqlServerFileBrowser.h"
#include "StatusPane.h"
#include "StoredPassword.h"
#include "ThreadSqlConnection.h"
#include "WindowPlacement.h"
#include "WindowThread.h"

namespace {

// The caption of both folder pickers, as designed.
QString FolderPickerCaption() {
    return QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。");
}

QPushButton* MakeBrowseButton(QWidget* parent, const char* name, int left, int top) {
    return Place(new QPushButton(QStringLiteral("..."), parent), name, left, top, 27, 23);
}

}  // namespace

SafrendoWindow::SafrendoWindow(const QString& programFolder,
                               std::shared_ptr<SafrendoDialogs> dialogs, QWidget* parent,
                               SqlWaits waits)
    : QWidget(parent, kDesignedWindowFlags),
      FProgramFolder(programFolder),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<DesktopSafrendoDialogs>()),
      FWaits(waits) {
    setObjectName(QStringLiteral("MainFrm"));
    CreateControls();
    FormCreate();
}

SafrendoWindow::~SafrendoWindow() {
    // A window going away without a close (the program ends otherwise) still
    // lets no backup or restore of its own run on past it.
    FSqlWork.cancelAndWait(FWaits.closeWaitMs);
    // A copy still running finishes first: its file is written whole or not at all.
    if (FAccessCopy) FAccessCopy->wait();
    // A second copy stops at its next chunk and leaves nothing partial.
    StopSecondCopy();
}

void SafrendoWindow::CreateControls() {
    SetUpDesignedWindow(
        this, QString::fromUtf16(u"Qarvel软件数据库备份与恢复工具 - Dormivo管理系统"), 681, 346);

    pages = Place(new QTabWidget(this), "RzPageControl1", 8, 8, 667, 315);
    // On the tab bar alone: a style sheet on the pages would redo their fonts.
    pages->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 18px; }"));
    pages->tabBar()->setFocusPolicy(Qt::NoFocus);

    // The SQL Server page.
    sqlServerPage = new QWidget;
    sqlServerPage->setObjectName(QStringLiteral("TabSheet3"));
    pages->addTab(sqlServerPage, QString::fromUtf16(u"SQL Server2000数据库备份与恢复"));
    sqlBackupGroup = DesignedGroupBox(sqlServerPage, "RzGroupBox1", u"数据库备份", 8, 8, 649, 57);
    sqlBackupFolderLabel = DesignedLabel(sqlBackupGroup, "Label2", u"备份路径：", 8, 27, 65);
    sqlBackupFolderEdit = DesignedEdit(sqlBackupGroup, "RzEdit5", 64, 24, 551);
    sqlBackupFolderButton = MakeBrowseButton(sqlBackupGroup, "RzButton1", 616, 22);
    sqlRestoreGroup =
        DesignedGroupBox(sqlServerPage, "RzGroupBox2", u"数据库恢复", 8, 72, 649, 121);
    databaseNameLabel = DesignedLabel(sqlRestoreGroup, "Label3", u"数据库名：", 8, 27, 65);
    databaseNameEdit = DesignedEdit(sqlRestoreGroup, "RzEdit6", 64, 24, 577);
    databaseNameEdit->setReadOnly(true);
    dataFilePathLabel = DesignedLabel(sqlRestoreGroup, "Label7", u"数据库本地路径：", 8, 59, 105);
    dataFilePathEdit = DesignedEdit(sqlRestoreGroup, "RzEdit7", 101, 56, 540);
    dataFilePathEdit->setReadOnly(true);
    restoreFileLabel = DesignedLabel(sqlRestoreGroup, "Label8", u"数据库恢复路径：", 8, 91, 105);
    restoreFileEdit = DesignedEdit(sqlRestoreGroup, "RzEdit8", 101, 88, 514);
    restoreFileButton = MakeBrowseButton(sqlRestoreGroup, "RzButton4", 616, 86);
    sqlGaugeLabel = DesignedLabel(sqlServerPage, "Label1", u"进度指示：", 8, 208, 73);
    sqlGauge = DesignedGauge(sqlServerPage, "GaugeShow", 8, 222, 649, 25);
    sqlBackupButton = PictureButton(sqlServerPage, "RzBitBtn3", u"开始备份",
                                    QStyle::SP_DialogSaveButton, 8, 256, 97);
    sqlRestoreButton = PictureButton(sqlServerPage, "RzBitBtn4", u"开始恢复",
                                     QStyle::SP_DialogOpenButton, 112, 256, 97);

    // The Access page.
    accessPage = new QWidget;
    accessPage->setObjectName(QStringLiteral("TabSheet1"));
    pages->addTab(accessPage, QString::fromUtf16(u"ACCESS数据库备份与恢复"));
    accessBackupGroup = DesignedGroupBox(accessPage, "RzGroupBox5", u"数据库库备份", 8, 8, 649, 89);
    accessDataFileLabel = DesignedLabel(accessBackupGroup, "Label4", u"备份数据库：", 8, 27, 81);
    accessDataFileEdit = DesignedEdit(accessBackupGroup, "RzEdit1", 80, 24, 561);
    accessDataFileEdit->setReadOnly(true);
    accessBackupFolderLabel =
        DesignedLabel(accessBackupGroup, "Label5", u"备份到路径：", 8, 59, 81);
    accessBackupFolderEdit = DesignedEdit(accessBackupGroup, "RzEdit2", 80, 56, 535);
    accessBackupFolderButton = MakeBrowseButton(accessBackupGroup, "RzButton2", 616, 54);
    accessRestoreGroup =
        DesignedGroupBox(accessPage, "RzGroupBox6", u"数据库库恢复", 6, 104, 649, 89);
    accessRestoreFileLabel =
        DesignedLabel(accessRestoreGroup, "Label6", u"数据库路径：", 8, 27, 81);
    accessRestoreFileEdit = DesignedEdit(accessRestoreGroup, "RzEdit3", 80, 24, 535);
    accessRestoreFileButton = MakeBrowseButton(accessRestoreGroup, "RzButton3", 616, 22);
    accessRestoreTargetLabel =
        DesignedLabel(accessRestoreGroup, "Label10", u"恢复数据库：", 8, 59, 81);
    accessRestoreTargetEdit = DesignedEdit(accessRestoreGroup, "RzEdit4", 80, 56, 561);
    accessRestoreTargetEdit->setReadOnly(true);
    accessProgressLabel = DesignedLabel(accessPage, "Label11", u"进度指示：", 8, 208, 65);
    accessProgressBar = DesignedProgressBar(accessPage, "ProgressBar1", 8, 224, 649, 25);
    // Its percentage as on the SQL Server page's gauge, so both pages say how
    // far a copy is the same way.
    ShowPercentageInside(accessProgressBar);
    accessBackupButton = PictureButton(accessPage, "RzBitBtn1", u"开始备份",
                                       QStyle::SP_DialogSaveButton, 8, 256, 97);
    accessRestoreButton = PictureButton(accessPage, "RzBitBtn2", u"开始恢复",
                                        QStyle::SP_DialogOpenButton, 112, 256, 97);

    pages->setCurrentWidget(sqlServerPage);

    // The status pane fills the whole bar, with no frame around it.
    statusBar = Place(new QStatusBar(this), "RzStatusBar1", 0, 327, 681, 19);
    statusBar->setSizeGripEnabled(false);
    statusPane = Place(new StatusPane(QString::fromUtf16(u"准备就绪。"), statusBar),
                       "RzStatusPane1", 0, 0, 681, 19);
    connect(statusPane, &StatusPane::doubleClicked, this,
            [this] { FDialogs->showFullText(this, statusPane->text()); });

    connect(sqlBackupFolderButton, &QPushButton::clicked, this,
            &SafrendoWindow::sqlBackupFolderButtonClick);
    connect(accessBackupFolderButton, &QPushButton::clicked, this,
            &SafrendoWindow::accessBackupFolderButtonClick);
    connect(accessRestoreFileButton, &QPushButton::clicked, this,
            &SafrendoWindow::accessRestoreFileButtonClick);
    connect(restoreFileButton, &QPushButton::clicked, this,
            &SafrendoWindow::restoreFileButtonClick);
    // A set picked from the history belongs to the text the picker put
    // there: a path changed any other way, even typed again to the same
    // text, restores the newest set of the database in the file, as any
    // typed path does. The picker sets its choice after filling the field.
    connect(restoreFileEdit, &QLineEdit::textChanged, this, [this] { FRestoreSet = {}; });
    connect(accessBackupButton, &QPushButton::clicked, this,
            &SafrendoWindow::accessBackupButtonClick);
    connect(accessRestoreButton, &QPushButton::clicked, this,
            &SafrendoWindow::accessRestoreButtonClick);
    connect(sqlBackupButton, &QPushButton::clicked, this, &SafrendoWindow::sqlBackupButtonClick);
    connect(sqlRestoreButton, &QPushButton::clicked, this, &SafrendoWindow::sqlRestoreButtonClick);
}

void SafrendoWindow::FormCreate() {
    CentreOnScreen(this);
    // Why Qt's own dialogs will speak English; anything start-up finds
    // afterwards is about the data and replaces it (stderr keeps it).
    if (const Outcome chinese = FindQtChineseTranslation(); !chinese.ok())
        statusPane->setText(chinese.reason());
    // A nightly backup that failed is seen here, by the next person to open
    // the window; whatever start-up finds afterwards is newer and replaces it.
    const QString lastRunFailure = LastNightlyBackupStatus(FProgramFolder);
    if (!lastRunFailure.isEmpty()) statusPane->setText(lastRunFailure);

    SettingsFile settings(SettingsFile::pathInFolder(FProgramFolder));
    const StartupSettings startup = ReadStartupSettings(settings);
    if (startup.loadSqlServer) {
        FLogin = startup.login;
        FDBCatalog = startup.DBCatalog;
        sqlBackupFolderEdit->setText(startup.sqlBackupFolder);
        // A password that cannot be deciphered makes a login that can only
        // fail, with the server blaming the login instead of the stored text.
        if (startup.storedPassword.ok())
            ConnectAndShowDataFilePath();
        else
            statusPane->setText(startup.storedPassword.reason());
    }
    accessBackupFolderEdit->setText(startup.accessBackupFolder);
    databaseNameEdit->setText(QString::fromUtf16(kDatabaseName));
    if (startup.showAccessPageFirst) pages->setCurrentWidget(accessPage);
    accessDataFileEdit->setText(AccessDataFilePath(FProgramFolder));
    accessRestoreTargetEdit->setText(AccessDataFilePath(FProgramFolder));
    if (isSettingsFileTooLarge(settings.fileName()))
        statusPane->setText(settingsFileTooLargeText());
}

bool SafrendoWindow::FormCloseQuery() {
    const Outcome saved = SaveBackupFolders(FProgramFolder, sqlBackupFolderEdit->text(),
                                            accessBackupFolderEdit->text());
    // Shown once: a window that can never be closed is worse than this run's
    // two folders not being kept.
    return saved.ok() || !ShowSettingsNotSaved(saved.reason());
}

bool SafrendoWindow::ShowSettingsNotSaved(const QString& reason) {
    if (FSettingsWriteErrorShown) return false;
    FSettingsWriteErrorShown = true;
    ShowError(reason);
    return true;
}

void SafrendoWindow::SaveFolderOnStart(const SettingsKey& key, const QString& folder) {
    const Outcome saved = SaveFolderInUse(FProgramFolder, key, folder);
    if (!saved.ok()) ShowSettingsNotSaved(saved.reason());
}

void SafrendoWindow::closeEvent(QCloseEvent* event) {
    // A second close while the first waits for the workers changes nothing.
    if (FClosing) {
        event->ignore();
        return;
    }
    if (FSqlWork.anyRunning()) {
        // Cutting a restore short can leave the database unusable, so there
        // Enter keeps it running.
        const bool restore = FSqlWork.restoreRunning();
        if (!FDialogs->confirm(this, CloseQuestion(FSqlWork.backupRunning(), restore), !restore)) {
            event->ignore();
            return;
        }
    }
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The server stops each statement cleanly; the program ends only once
    // the workers have (or the bound has passed, and main then ends it
    // without tearing down what they use).
    FClosing = true;
    setEnabled(false);
    FSqlWork.cancelAndWait(FWaits.closeWaitMs);
    StopSecondCopy();
    setEnabled(true);
    FClosing = false;
    event->accept();
}

std::optional<QString> SafrendoWindow::BrowseFolder(const QString& startFolder) {
    return FDialogs->chooseFolder(this, FolderPickerCaption(), startFolder);
}

void SafrendoWindow::ShowError(const QString& text) {
    FDialogs->showMessage(this, {QMessageBox::Critical, QString(), text});
}

std::unique_ptr<ServerFileBrowser> SafrendoWindow::ServerBrowser() {
    // The questions go to the server off the window's thread, on a
    // connection of their own made there with the window's login.
    return std::make_unique<BackgroundServerFileBrowser>(
        [login = FLogin, programFolder = FProgramFolder, seconds = FWaits.pickerListingSeconds] {
            return std::make_unique<SqlServerFileBrowser>(login, QString::fromUtf16(kDatabaseName),
                                                          programFolder, seconds);
        },
        this);
}

void SafrendoWindow::sqlBackupFolderButtonClick() {
    // The server writes the backup, so the folder is one of the server's.
    const std::unique_ptr<ServerFileBrowser> browser = ServerBrowser();
    if (const auto folder = FDialogs->chooseServerFolder(this, FolderPickerCaption(),
                                                         sqlBackupFolderEdit->text(), *browser))
        sqlBackupFolderEdit->setText(*folder);
}

void SafrendoWindow::accessBackupFolderButtonClick() {
    // The Access backups go to a folder of this machine: the browser opens
    // where the field points, or beside the data file it backs up.
    if (const auto folder =
            BrowseFolder(folderPickerStart(accessBackupFolderEdit->text(), FProgramFolder)))
        accessBackupFolderEdit->setText(*folder);
}

void SafrendoWindow::ChooseFileInto(const QString& filter, QLineEdit* edit) {
    if (const auto file = FDialogs->chooseFile(this, filter, FLastOpenedFile)) {
        FLastOpenedFile = *file;
        edit->setText(*file);
    }
}

bool SafrendoWindow::PickKnownAccessBackup() {
    const Result<QList<CatalogueEntry>> known = CatalogueRows(FProgramFolder);
    // The file picker still works without the catalogue; its trouble is said.
    if (!known.ok()) {
        statusPane->setText(known.reason());
        return false;
    }
    const QList<AccessRestoreChoice> choices = AccessRestoreChoices(known.value());
    if (choices.isEmpty()) return false;
    QList<ListRow> rows;
    for (const AccessRestoreChoice& choice : choices) rows.append({choice.cells(), choice.path});
    const ListAnswer answer =
        FDialogs->chooseFromList(this, QStringLiteral("选择要恢复的备份（最新的在前）"),
                                 AccessRestoreChoiceHeaders(), rows, QStringLiteral("浏览文件..."));
    if (answer.kind == ListAnswer::Picked) accessRestoreFileEdit->setText(answer.value);
    return answer.kind != ListAnswer::OtherWay;
}

void SafrendoWindow::accessRestoreFileButtonClick() {
    // The backups the catalogue knows come first, with their full dates and
    // proofs; a file it does not know is still found with the file picker.
    if (PickKnownAccessBackup()) return;
    ChooseFileInto(QStringLiteral("DAT file(") + AccessBackupFilePattern() + ')',
                   accessRestoreFileEdit);
}

void SafrendoWindow::restoreFileButtonClick() {
    // The server reads the backup, so the file is one of the server's.
    const std::unique_ptr<ServerFileBrowser> browser = ServerBrowser();
    if (const auto choice = FDialogs->chooseServerBackup(
            this,
            QStringLiteral("选择备份文件（") + SqlServerBackupFilePattern() + QStringLiteral("）"),
            FolderPart(restoreFileEdit->text().trimmed()), *browser)) {
        restoreFileEdit->setText(choice->file);
        FRestoreSet = *choice;
    }
}

void SafrendoWindow::accessBackupButtonClick() {
    if (accessCopyRunning()) return;
    accessProgressBar->setValue(0);
    if (accessBackupFolderEdit->text().isEmpty()) {
        statusPane->setText(AccessPathEmptyText());
        return;
    }
    // Blanks are not trimmed: a folder of blanks is tried as typed and fails
    // with its reason.
    StartAccessCopy(
        AccessCopyKind::Backup, accessDataFileEdit->text(),
        AccessBackupFileName(accessBackupFolderEdit->text(), QDateTime::currentDateTime()),
        QString());
    // After the start, so a box about the settings never holds the backup up.
    SaveFolderOnStart(kAccBakPath, accessBackupFolderEdit->text());
}

void SafrendoWindow::accessRestoreButtonClick() {
    if (accessCopyRunning()) return;
    accessProgressBar->setValue(0);
    if (accessRestoreFileEdit->text().isEmpty()) {
        statusPane->setText(AccessPathEmptyText());
        return;
    }
    // A folder or a pipe under the data file's name is said at once, before
    // any question about who uses it.
    if (const QString refusal = AccessRestoreTargetRefusal(accessRestoreTargetEdit->text());
        !refusal.isEmpty()) {
        statusPane->setText(AccessCopyClosingText(AccessCopyKind::Restore, false, refusal));
        return;
    }
    // A program that holds the data file open would go on writing into the
    // replaced file, and its later changes would be lost with it.
    const FileUsers users = FindFileUsers(accessRestoreTargetEdit->text());
    if (!users.seen.isEmpty()) {
        statusPane->setText(RestoreRefusedText(users));
        return;
    }
    if (users.unseen > 0 && !FDialogs->confirm(this, RestoreUncheckedQuestion(users), false)) {
        statusPane->setText(QString::fromUtf16(u"还原已取消。"));
        return;
    }
    // The data file it replaces is kept beside it, so a wrong choice can be undone.
    StartAccessCopy(
        AccessCopyKind::Restore, accessRestoreFileEdit->text(), accessRestoreTargetEdit->text(),
        AccessSafetyCopyName(accessRestoreTargetEdit->text(), QDateTime::currentDateTime()));
    SaveFolderOnStart(kAccBakPath, accessBackupFolderEdit->text());
}

// Queued to the window, which the copy never outlives (closing the window
// waits for it); a report still queued when the window goes is dropped with it.
class SafrendoWindow::AccessCopyOnWindow : public AccessCopyView {
  public:
    AccessCopyOnWindow(SafrendoWindow* window, AccessCopyKind kind, QString target)
        : FWindow(window), FKind(kind), FTarget(std::move(target)) {}

    void stepReached(int percent) override {
        post([percent](SafrendoWindow* window) { window->accessProgressBar->setValue(percent); });
    }
    void copyWritten(const QString&) override {
        post([](SafrendoWindow* window) { window->statusPane->setText(VerifyingText()); });
    }
    // On the copying thread, before copyFinished.
    void backupRecorded(const CatalogueEntry& row) override { FRecorded = row; }
    void copyFinished(bool succeeded, const QString& detail) override {
        const bool proven = succeeded && FKind == AccessCopyKind::Backup;
        post([text = AccessCopyClosingText(FKind, succeeded, detail), proven,
              backup = BackupToCopy(FRecorded, FTarget)](SafrendoWindow* window) {
            window->statusPane->setText(text);
            window->accessBackupButton->setEnabled(true);
            window->accessRestoreButton->setEnabled(true);
            window->FAccessCopy.clear();
            if (proven) window->StartSecondCopy(backup, window->accessProgressBar);
            emit window->accessCopyEnded();
        });
    }

  private:
    template <class Change>
    void post(Change change) {
        Post(FWindow, std::move(change));
    }

    SafrendoWindow* const FWindow;
    const AccessCopyKind FKind;
    const QString FTarget;
    std::optional<CatalogueEntry> FRecorded;
};

void SafrendoWindow::StartAccessCopy(AccessCopyKind kind, const QString& source,
                                     const QString& target, const QString& safetyCopy) {
    accessBackupButton->setEnabled(false);
    accessRestoreButton->setEnabled(false);
    // Not a child of the window: closing the window waits for it instead of
    // deleting it while it runs.
    // What the copy made goes into the catalogue before the window shows its end.
    auto view = std::make_shared<CataloguedAccessCopyView>(
        std::make_shared<AccessCopyOnWindow>(this, kind, target), FProgramFolder,
        BackupRunner::Window, kind, target, safetyCopy);
    auto* copy = new AccessCopyWorker(view, kind, source, target, safetyCopy);
    FAccessCopy = copy;
    copy->start();
}
