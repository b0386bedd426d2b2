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

#include "AccessBackupName.h"
#include "BackupProofTexts.h"
#include "AccessCopy.h"
#include "DesignedControls.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "StatusPane.h"
#include "ServerPaths.h"
#include "SqlServerFileBrowser.h"
#include "StoredPassword.h"
#include "ThreadSqlConnection.h"
#include "WindowPlacement.h"
#include "WindowThread.h"

namespace {

QPushButton* MakeBrowseButton(QWidget* parent, const char* name, int left, int top) {
    return Place(new QPushButton(QStringLiteral("..."), parent), name, left, top, 27, 23);
}

}  // namespace

QString SettingsNotSavedText(const QString& settingsPath) {
    const QString reason =
        isSettingsFileTooLarge(settingsPath)
            ? QString::fromUtf16(u"该文件大于 1 MB，不是本工具的设置文件，未改动它。")
            : QString::fromUtf16(u"请检查该文件和它所在的文件夹是否允许写入。");
    return QString::fromUtf16(u"无法写入设置文件 %1，本次的备份路径没有保存。").arg(settingsPath) +
           reason;
}

SafrendoWindow::SafrendoWindow(const QString& programFolder, std::shared_ptr<WindowDialogs> dialogs,
                   QWidget* parent, SqlWaits waits)
    : QWidget(parent, kDesignedWindowFlags),
      FProgramFolder(programFolder),
      FDialogs(dialogs ? std::move(dialogs) : std::make_shared<DesktopDialogs>()),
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
}

void SafrendoWindow::CreateControls() {
    SetUpDesignedWindow(
        this, QString::fromUtf16(u"Qarvel软件数据库备份与恢复工具 - Dormivo管理系统"), 681, 346);

    RzPageControl1 = Place(new QTabWidget(this), "RzPageControl1", 8, 8, 667, 315);
    // On the tab bar alone: a style sheet on the pages would redo their fonts.
    RzPageControl1->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { height: 18px; }"));
    RzPageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);

    // The SQL Server page.
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    RzPageControl1->addTab(TabSheet3, QString::fromUtf16(u"SQL Server2000数据库备份与恢复"));
    RzGroupBox1 = DesignedGroupBox(TabSheet3, "RzGroupBox1", u"数据库备份", 8, 8, 649, 57);
    Label2 = DesignedLabel(RzGroupBox1, "Label2", u"备份路径：", 8, 27, 65);
    RzEdit5 = DesignedEdit(RzGroupBox1, "RzEdit5", 64, 24, 551);
    RzButton1 = MakeBrowseButton(RzGroupBox1, "RzButton1", 616, 22);
    RzGroupBox2 = DesignedGroupBox(TabSheet3, "RzGroupBox2", u"数据库恢复", 8, 72, 649, 121);
    Label3 = DesignedLabel(RzGroupBox2, "Label3", u"数据库名：", 8, 27, 65);
    RzEdit6 = DesignedEdit(RzGroupBox2, "RzEdit6", 64, 24, 577);
    RzEdit6->setReadOnly(true);
    Label7 = DesignedLabel(RzGroupBox2, "Label7", u"数据库本地路径：", 8, 59, 105);
    RzEdit7 = DesignedEdit(RzGroupBox2, "RzEdit7", 101, 56, 540);
    RzEdit7->setReadOnly(true);
    Label8 = DesignedLabel(RzGroupBox2, "Label8", u"数据库恢复路径：", 8, 91, 105);
    RzEdit8 = DesignedEdit(RzGroupBox2, "RzEdit8", 101, 88, 514);
    RzButton4 = MakeBrowseButton(RzGroupBox2, "RzButton4", 616, 86);
    Label1 = DesignedLabel(TabSheet3, "Label1", u"进度指示：", 8, 208, 73);
    GaugeShow = DesignedGauge(TabSheet3, "GaugeShow", 8, 222, 649, 25);
    RzBitBtn3 =
        PictureButton(TabSheet3, "RzBitBtn3", u"开始备份", QStyle::SP_DialogSaveButton, 8, 256, 97);
    RzBitBtn4 = PictureButton(TabSheet3, "RzBitBtn4", u"开始恢复", QStyle::SP_DialogOpenButton, 112,
                              256, 97);

    // The Access page.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    RzPageControl1->addTab(TabSheet1, QString::fromUtf16(u"ACCESS数据库备份与恢复"));
    RzGroupBox5 = DesignedGroupBox(TabSheet1, "RzGroupBox5", u"数据库库备份", 8, 8, 649, 89);
    Label4 = DesignedLabel(RzGroupBox5, "Label4", u"备份数据库：", 8, 27, 81);
    RzEdit1 = DesignedEdit(RzGroupBox5, "RzEdit1", 80, 24, 561);
    RzEdit1->setReadOnly(true);
    Label5 = DesignedLabel(RzGroupBox5, "Label5", u"备份到路径：", 8, 59, 81);
    RzEdit2 = DesignedEdit(RzGroupBox5, "RzEdit2", 80, 56, 535);
    RzButton2 = MakeBrowseButton(RzGroupBox5, "RzButton2", 616, 54);
    RzGroupBox6 = DesignedGroupBox(TabSheet1, "RzGroupBox6", u"数据库库恢复", 6, 104, 649, 89);
    Label6 = DesignedLabel(RzGroupBox6, "Label6", u"数据库路径：", 8, 27, 81);
    RzEdit3 = DesignedEdit(RzGroupBox6, "RzEdit3", 80, 24, 535);
    RzButton3 = MakeBrowseButton(RzGroupBox6, "RzButton3", 616, 22);
    Label10 = DesignedLabel(RzGroupBox6, "Label10", u"恢复数据库：", 8, 59, 81);
    RzEdit4 = DesignedEdit(RzGroupBox6, "RzEdit4", 80, 56, 561);
    RzEdit4->setReadOnly(true);
    Label11 = DesignedLabel(TabSheet1, "Label11", u"进度指示：", 8, 208, 65);
    ProgressBar1 = DesignedProgressBar(TabSheet1, "ProgressBar1", 8, 224, 649, 25);
    // Its percentage as on the SQL Server page's gauge, so both pages say how
    // far a copy is the same way.
    ShowPercentageInside(ProgressBar1);
    RzBitBtn1 =
        PictureButton(TabSheet1, "RzBitBtn1", u"开始备份", QStyle::SP_DialogSaveButton, 8, 256, 97);
    RzBitBtn2 = PictureButton(TabSheet1, "RzBitBtn2", u"开始恢复", QStyle::SP_DialogOpenButton, 112,
                              256, 97);

    RzPageControl1->setCurrentWidget(TabSheet3);

    // The status pane fills the whole bar, with no frame around it.
    RzStatusBar1 = Place(new QStatusBar(this), "RzStatusBar1", 0, 327, 681, 19);
    RzStatusBar1->setSizeGripEnabled(false);
    RzStatusPane1 = Place(new StatusPane(QString::fromUtf16(u"准备就绪。"), RzStatusBar1),
                          "RzStatusPane1", 0, 0, 681, 19);
    connect(RzStatusPane1, &StatusPane::doubleClicked, this,
            [this] { FDialogs->showFullText(this, RzStatusPane1->text()); });

    connect(RzButton1, &QPushButton::clicked, this, &SafrendoWindow::RzButton1Click);
    connect(RzButton2, &QPushButton::clicked, this, &SafrendoWindow::RzButton2Click);
    connect(RzButton3, &QPushButton::clicked, this, &SafrendoWindow::RzButton3Click);
    connect(RzButton4, &QPushButton::clicked, this, &SafrendoWindow::RzButton4Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &SafrendoWindow::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &SafrendoWindow::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &SafrendoWindow::RzBitBtn3Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &SafrendoWindow::RzBitBtn4Click);
}

void SafrendoWindow::FormCreate() {
    CentreOnScreen(this);
    // A nightly backup that failed is seen here, by the next person to open
    // the window; whatever start-up finds afterwards is newer and replaces it.
    const QString lastRunFailure = StartStatusFromLog(FProgramFolder);
    if (!lastRunFailure.isEmpty()) RzStatusPane1->setText(lastRunFailure);

    SettingsFile settings(SettingsFile::pathInFolder(FProgramFolder));
    const StartupSettings startup = ReadStartupSettings(settings);
    if (startup.loadSqlServer) {
        FLogin = startup.login;
        RzEdit5->setText(startup.sqlBackupFolder);
        // A password that cannot be deciphered makes a login that can only
        // fail, with the server blaming the login instead of the stored text.
        if (startup.storedPassword.ok())
            ConnectAndShowDataFilePath();
        else
            RzStatusPane1->setText(startup.storedPassword.reason());
    }
    RzEdit2->setText(startup.accessBackupFolder);
    RzEdit6->setText(QString::fromUtf16(kDatabaseName));
    if (startup.showAccessPageFirst) RzPageControl1->setCurrentWidget(TabSheet1);
    RzEdit1->setText(AccessDataFilePath(FProgramFolder));
    RzEdit4->setText(AccessDataFilePath(FProgramFolder));
    if (isSettingsFileTooLarge(settings.fileName()))
        RzStatusPane1->setText(settingsFileTooLargeText());
    settings.release();
}

bool SafrendoWindow::FormCloseQuery() {
    try {
        SettingsFile settings(SettingsFile::pathInFolder(FProgramFolder));
        settings.writeText(kSqlBakPath, RzEdit5->text());
        settings.writeText(kAccBakPath, RzEdit2->text());
        settings.release();
        return true;
    } catch (const SettingsWriteError& error) {
        // Shown once: a window that can never be closed is worse than this
        // run's two folders not being kept.
        if (FSettingsWriteErrorShown) return true;
        FSettingsWriteErrorShown = true;
        ShowError(SettingsNotSavedText(SettingsFile::pathInFolder(FProgramFolder)));
        return false;
    }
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
    setEnabled(true);
    FClosing = false;
    event->accept();
}

std::optional<QString> SafrendoWindow::BrowseFolder(const QString& startFolder) {
    return FDialogs->chooseFolder(this, QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。"),
                                  startFolder);
}

void SafrendoWindow::ShowError(const QString& text) {
    FDialogs->showMessage(this, {QMessageBox::Critical, QString(), text});
}

void SafrendoWindow::RzButton1Click() {
    // The server writes the backup, so the folder is one of the server's.
    SqlServerFileBrowser browser(FLogin, QString::fromUtf16(kDatabaseName));
    if (const auto folder = FDialogs->chooseServerFolder(
            this, QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。"), RzEdit5->text(),
            browser))
        RzEdit5->setText(*folder);
}

void SafrendoWindow::RzButton2Click() {
    // The Access backups go to a folder of this machine: the browser opens
    // where the field points, or beside the data file it backs up.
    if (const auto folder = BrowseFolder(folderPickerStart(RzEdit2->text(), FProgramFolder)))
        RzEdit2->setText(*folder);
}

void SafrendoWindow::ChooseFileInto(const QString& filter, QLineEdit* edit) {
    if (const auto file = FDialogs->chooseFile(this, filter, FLastOpenedFile)) {
        FLastOpenedFile = *file;
        edit->setText(*file);
    }
}

void SafrendoWindow::RzButton3Click() {
    ChooseFileInto(QStringLiteral("DAT file(*.dat)"), RzEdit3);
}

void SafrendoWindow::RzButton4Click() {
    // The server reads the backup, so the file is one of the server's.
    SqlServerFileBrowser browser(FLogin, QString::fromUtf16(kDatabaseName));
    if (const auto choice = FDialogs->chooseServerBackup(
            this, QStringLiteral("Bak file(*.bak)"), FolderPart(RzEdit8->text().trimmed()),
            browser)) {
        FRestoreSet = *choice;
        RzEdit8->setText(choice->file);
    }
}

void SafrendoWindow::RzBitBtn1Click() {
    if (accessCopyRunning()) return;
    ProgressBar1->setValue(0);
    if (RzEdit2->text().isEmpty()) {
        RzStatusPane1->setText(QString::fromUtf16(u"备份到路径不能为空！"));
        return;
    }
    // Blanks are not trimmed: a folder of blanks is tried as typed and fails
    // with its reason.
    StartAccessCopy(AccessCopyKind::Backup, RzEdit1->text(),
                    AccessBackupFileName(RzEdit2->text(), QDateTime::currentDateTime()), QString(),
                    QString::fromUtf16(u"数据库备份成功！"),
                    QString::fromUtf16(u"数据库备份失败！"));
}

void SafrendoWindow::RzBitBtn2Click() {
    if (accessCopyRunning()) return;
    ProgressBar1->setValue(0);
    if (RzEdit3->text().isEmpty()) {
        RzStatusPane1->setText(QString::fromUtf16(u"备份到路径不能为空！"));
        return;
    }
    // A program that holds the data file open would go on writing into the
    // replaced file, and its later changes would be lost with it.
    const FileUsers users = FindFileUsers(RzEdit4->text());
    if (!users.seen.isEmpty()) {
        RzStatusPane1->setText(RestoreRefusedText(users));
        return;
    }
    if (users.unseen > 0 && !FDialogs->confirm(this, RestoreUncheckedQuestion(users), false)) {
        RzStatusPane1->setText(QString::fromUtf16(u"还原已取消。"));
        return;
    }
    // The data file it replaces is kept beside it, so a wrong choice can be undone.
    StartAccessCopy(AccessCopyKind::Restore, RzEdit3->text(), RzEdit4->text(),
                    AccessSafetyCopyName(RzEdit4->text(), QDateTime::currentDateTime()),
                    QString::fromUtf16(u"数据库还原成功。"),
                    QString::fromUtf16(u"数据库还原失败。"));
}

// Queued to the window, which the copy never outlives (closing the window
// waits for it); a report still queued when the window goes is dropped with it.
class SafrendoWindow::AccessCopyOnWindow : public AccessCopyView {
  public:
    AccessCopyOnWindow(SafrendoWindow* window, const QString& successText, const QString& failureText)
        : FWindow(window), FSuccessText(successText), FFailureText(failureText) {}

    void stepReached(int percent) override {
        post([percent](SafrendoWindow* window) { window->ProgressBar1->setValue(percent); });
    }
    void copyWritten(const QString&) override {
        post([](SafrendoWindow* window) {
            window->RzStatusPane1->setText(VerifyingText());
        });
    }
    void copyFinished(bool succeeded, const QString& detail) override {
        post([text = (succeeded ? FSuccessText : FFailureText) + detail](SafrendoWindow* window) {
            window->RzStatusPane1->setText(text);
            window->RzBitBtn1->setEnabled(true);
            window->RzBitBtn2->setEnabled(true);
            window->FAccessCopy.clear();
            emit window->accessCopyEnded();
        });
    }

  private:
    template <class Change>
    void post(Change change) {
        SafrendoWindow* window = FWindow;
        PostToWindow(window, [window, change] { change(window); });
    }

    SafrendoWindow* const FWindow;
    const QString FSuccessText;
    const QString FFailureText;
};

void SafrendoWindow::StartAccessCopy(AccessCopyKind kind, const QString& source, const QString& target,
                               const QString& safetyCopy, const QString& successText,
                               const QString& failureText) {
    RzBitBtn1->setEnabled(false);
    RzBitBtn2->setEnabled(false);
    // Not a child of the window: closing the window waits for it instead of
    // deleting it while it runs.
    auto* copy =
        new TAccessCopyThread(std::make_shared<AccessCopyOnWindow>(this, successText, failureText),
                              kind, source, target, safetyCopy);
    FAccessCopy = copy;
    copy->start();
}
