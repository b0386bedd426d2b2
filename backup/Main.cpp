#include "Main.h"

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
#include "AccessCopy.h"
#include "MainFrmDialogs.h"
#include "SettingsFile.h"
#include "SettingsFileSize.h"
#include "StatusPane.h"
#include "ThreadSqlConnection.h"
#include "WindowPlacement.h"

namespace {

// The design gives the picture buttons a width only; 25 is the toolkit's usual
// button height.
constexpr int kPictureButtonHeight = 25;

template <class Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int left, int top, int width,
                  const char16_t* text) {
    return Place(new QLabel(QString::fromUtf16(text), parent), name, left, top, width, 12);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int left, int top, int width,
                    bool readOnly = false) {
    auto* edit = Place(new QLineEdit(parent), name, left, top, width, 20);
    edit->setReadOnly(readOnly);
    return edit;
}

QPushButton* MakeBrowseButton(QWidget* parent, const char* name, int left, int top) {
    return Place(new QPushButton(QStringLiteral("..."), parent), name, left, top, 27, 23);
}

QPushButton* MakePictureButton(QWidget* parent, const char* name, int left, int top,
                               const char16_t* text, QStyle::StandardPixmap picture) {
    auto* button = Place(
        new QPushButton(parent->style()->standardIcon(picture), QString::fromUtf16(text), parent),
        name, left, top, 97, kPictureButtonHeight);
    return button;
}

QGroupBox* MakeGroup(QWidget* parent, const char* name, int left, int top, int width, int height,
                     const char16_t* title) {
    return Place(new QGroupBox(QString::fromUtf16(title), parent), name, left, top, width, height);
}

QProgressBar* MakeBar(QWidget* parent, const char* name, int left, int top) {
    auto* bar = Place(new QProgressBar(parent), name, left, top, 649, 25);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

}  // namespace

TMainFrm::TMainFrm(const QString& programFolder, std::unique_ptr<MainFrmDialogs> dialogs,
                   QWidget* parent, SqlWaits waits)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FProgramFolder(programFolder),
      FDialogs(dialogs ? std::move(dialogs) : std::make_unique<DesktopDialogs>()),
      FWaits(waits) {
    CreateControls();
    FormCreate();
}

TMainFrm::~TMainFrm() {
    // A window going away without a close (the program ends otherwise) still
    // lets no backup or restore of its own run on past it.
    FSqlWork.cancelAndWait(FWaits.closeWaitMs);
    // A copy still running finishes first: its file is written whole or not at all.
    if (FAccessCopy) FAccessCopy->wait();
}

void TMainFrm::CreateControls() {
    setWindowTitle(QString::fromUtf16(u"Qarvel软件数据库备份与恢复工具 - Dormivo管理系统"));
    setFixedSize(681, 346);
    QFont font(QString::fromUtf16(u"宋体"));
    font.setPixelSize(12);
    setFont(font);

    RzPageControl1 = Place(new QTabWidget(this), "RzPageControl1", 8, 8, 667, 315);
    RzPageControl1->setStyleSheet(QStringLiteral("QTabBar::tab { height: 18px; }"));
    RzPageControl1->tabBar()->setFocusPolicy(Qt::NoFocus);

    // The SQL Server page.
    TabSheet3 = new QWidget;
    TabSheet3->setObjectName(QStringLiteral("TabSheet3"));
    RzPageControl1->addTab(TabSheet3, QString::fromUtf16(u"SQL Server2000数据库备份与恢复"));
    RzGroupBox1 = MakeGroup(TabSheet3, "RzGroupBox1", 8, 8, 649, 57, u"数据库备份");
    Label2 = MakeLabel(RzGroupBox1, "Label2", 8, 27, 65, u"备份路径：");
    RzEdit5 = MakeEdit(RzGroupBox1, "RzEdit5", 64, 24, 551);
    RzButton1 = MakeBrowseButton(RzGroupBox1, "RzButton1", 616, 22);
    RzGroupBox2 = MakeGroup(TabSheet3, "RzGroupBox2", 8, 72, 649, 121, u"数据库恢复");
    Label3 = MakeLabel(RzGroupBox2, "Label3", 8, 27, 65, u"数据库名：");
    RzEdit6 = MakeEdit(RzGroupBox2, "RzEdit6", 64, 24, 577, true);
    Label7 = MakeLabel(RzGroupBox2, "Label7", 8, 59, 105, u"数据库本地路径：");
    RzEdit7 = MakeEdit(RzGroupBox2, "RzEdit7", 101, 56, 540, true);
    Label8 = MakeLabel(RzGroupBox2, "Label8", 8, 91, 105, u"数据库恢复路径：");
    RzEdit8 = MakeEdit(RzGroupBox2, "RzEdit8", 101, 88, 514);
    RzButton4 = MakeBrowseButton(RzGroupBox2, "RzButton4", 616, 86);
    Label1 = MakeLabel(TabSheet3, "Label1", 8, 208, 73, u"进度指示：");
    GaugeShow = MakeBar(TabSheet3, "GaugeShow", 8, 222);
    // A gauge: black bar on white with its percentage, the part of the text
    // over the bar drawn in white.
    GaugeShow->setTextVisible(true);
    GaugeShow->setFormat(QStringLiteral("%p%"));
    GaugeShow->setAlignment(Qt::AlignCenter);
    QPalette gauge = GaugeShow->palette();
    gauge.setColor(QPalette::Highlight, Qt::black);
    gauge.setColor(QPalette::HighlightedText, Qt::white);
    gauge.setColor(QPalette::Base, Qt::white);
    gauge.setColor(QPalette::Window, Qt::white);
    gauge.setColor(QPalette::Text, Qt::black);
    gauge.setColor(QPalette::WindowText, Qt::black);
    GaugeShow->setPalette(gauge);
    RzBitBtn3 =
        MakePictureButton(TabSheet3, "RzBitBtn3", 8, 256, u"开始备份", QStyle::SP_DialogSaveButton);
    RzBitBtn4 = MakePictureButton(TabSheet3, "RzBitBtn4", 112, 256, u"开始恢复",
                                  QStyle::SP_DialogOpenButton);

    // The Access page.
    TabSheet1 = new QWidget;
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    RzPageControl1->addTab(TabSheet1, QString::fromUtf16(u"ACCESS数据库备份与恢复"));
    RzGroupBox5 = MakeGroup(TabSheet1, "RzGroupBox5", 8, 8, 649, 89, u"数据库库备份");
    Label4 = MakeLabel(RzGroupBox5, "Label4", 8, 27, 81, u"备份数据库：");
    RzEdit1 = MakeEdit(RzGroupBox5, "RzEdit1", 80, 24, 561, true);
    Label5 = MakeLabel(RzGroupBox5, "Label5", 8, 59, 81, u"备份到路径：");
    RzEdit2 = MakeEdit(RzGroupBox5, "RzEdit2", 80, 56, 535);
    RzButton2 = MakeBrowseButton(RzGroupBox5, "RzButton2", 616, 54);
    RzGroupBox6 = MakeGroup(TabSheet1, "RzGroupBox6", 6, 104, 649, 89, u"数据库库恢复");
    Label6 = MakeLabel(RzGroupBox6, "Label6", 8, 27, 81, u"数据库路径：");
    RzEdit3 = MakeEdit(RzGroupBox6, "RzEdit3", 80, 24, 535);
    RzButton3 = MakeBrowseButton(RzGroupBox6, "RzButton3", 616, 22);
    Label10 = MakeLabel(RzGroupBox6, "Label10", 8, 59, 81, u"恢复数据库：");
    RzEdit4 = MakeEdit(RzGroupBox6, "RzEdit4", 80, 56, 561, true);
    Label11 = MakeLabel(TabSheet1, "Label11", 8, 208, 65, u"进度指示：");
    ProgressBar1 = MakeBar(TabSheet1, "ProgressBar1", 8, 224);
    ProgressBar1->setTextVisible(false);
    RzBitBtn1 =
        MakePictureButton(TabSheet1, "RzBitBtn1", 8, 256, u"开始备份", QStyle::SP_DialogSaveButton);
    RzBitBtn2 = MakePictureButton(TabSheet1, "RzBitBtn2", 112, 256, u"开始恢复",
                                  QStyle::SP_DialogOpenButton);

    RzPageControl1->setCurrentWidget(TabSheet3);

    // The status pane fills the whole bar, with no frame around it.
    RzStatusBar1 = Place(new QStatusBar(this), "RzStatusBar1", 0, 327, 681, 19);
    RzStatusBar1->setSizeGripEnabled(false);
    RzStatusPane1 = Place(new StatusPane(QString::fromUtf16(u"准备就绪。"), RzStatusBar1),
                          "RzStatusPane1", 0, 0, 681, 19);
    connect(RzStatusPane1, &StatusPane::doubleClicked, this,
            [this] { FDialogs->showFullText(this, RzStatusPane1->text()); });

    connect(RzButton1, &QPushButton::clicked, this, &TMainFrm::RzButton1Click);
    connect(RzButton2, &QPushButton::clicked, this, &TMainFrm::RzButton2Click);
    connect(RzButton3, &QPushButton::clicked, this, &TMainFrm::RzButton3Click);
    connect(RzButton4, &QPushButton::clicked, this, &TMainFrm::RzButton4Click);
    connect(RzBitBtn1, &QPushButton::clicked, this, &TMainFrm::RzBitBtn1Click);
    connect(RzBitBtn2, &QPushButton::clicked, this, &TMainFrm::RzBitBtn2Click);
    connect(RzBitBtn3, &QPushButton::clicked, this, &TMainFrm::RzBitBtn3Click);
    connect(RzBitBtn4, &QPushButton::clicked, this, &TMainFrm::RzBitBtn4Click);
}

void TMainFrm::FormCreate() {
    CentreOnScreen(this);

    SettingsFile settings(SettingsFile::pathInFolder(FProgramFolder));
    const StartupSettings startup = ReadStartupSettings(settings);
    if (startup.loadSqlServer) {
        FLogin = startup.login;
        RzEdit5->setText(startup.sqlBackupFolder);
        ConnectAndShowDataFilePath();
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

bool TMainFrm::FormCloseQuery() {
    try {
        SettingsFile settings(SettingsFile::pathInFolder(FProgramFolder));
        settings.writeText(QStringLiteral("DBBak"), QStringLiteral("SQLBakPath"), RzEdit5->text());
        settings.writeText(QStringLiteral("DBBak"), QStringLiteral("ACCBakPath"), RzEdit2->text());
        settings.release();
        return true;
    } catch (const SettingsWriteError& error) {
        // Shown once: a window that can never be closed is worse than this
        // run's two folders not being kept.
        if (FSettingsWriteErrorShown) return true;
        FSettingsWriteErrorShown = true;
        FDialogs->showError(this, error.message());
        return false;
    }
}

void TMainFrm::closeEvent(QCloseEvent* event) {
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

std::optional<QString> TMainFrm::BrowseFolder() {
    // The original opened its browser at the top of the first drive; here the
    // top of the file system. The edit's own text plays no part.
    return FDialogs->chooseFolder(this, QString::fromUtf16(u"请选择SQL SERVER数据库备份的路径。"),
                                  QStringLiteral("/"));
}

void TMainFrm::RzButton1Click() {
    if (const auto folder = BrowseFolder()) RzEdit5->setText(*folder);
}

void TMainFrm::RzButton2Click() {
    if (const auto folder = BrowseFolder()) RzEdit2->setText(*folder);
}

void TMainFrm::RzButton3Click() {
    if (const auto file =
            FDialogs->chooseFile(this, QStringLiteral("DAT file(*.dat)"), FLastOpenedFile)) {
        FLastOpenedFile = *file;
        RzEdit3->setText(*file);
    }
}

void TMainFrm::RzButton4Click() {
    if (const auto file =
            FDialogs->chooseFile(this, QStringLiteral("Bak file(*.bak)"), FLastOpenedFile)) {
        FLastOpenedFile = *file;
        RzEdit8->setText(*file);
    }
}

void TMainFrm::RzBitBtn1Click() {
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

void TMainFrm::RzBitBtn2Click() {
    if (accessCopyRunning()) return;
    ProgressBar1->setValue(0);
    if (RzEdit3->text().isEmpty()) {
        RzStatusPane1->setText(QString::fromUtf16(u"备份到路径不能为空！"));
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
class TMainFrm::AccessCopyOnWindow : public AccessCopyView {
  public:
    AccessCopyOnWindow(TMainFrm* window, const QString& successText, const QString& failureText)
        : FWindow(window), FSuccessText(successText), FFailureText(failureText) {}

    void stepReached(int percent) override {
        post([percent](TMainFrm* window) { window->ProgressBar1->setValue(percent); });
    }
    void copyWritten(const QString&) override {
        post([](TMainFrm* window) {
            window->RzStatusPane1->setText(QString::fromUtf16(u"正在校验备份文件..."));
        });
    }
    void copyFinished(bool succeeded, const QString& detail) override {
        post([text = (succeeded ? FSuccessText : FFailureText) + detail](TMainFrm* window) {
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
        TMainFrm* window = FWindow;
        QMetaObject::invokeMethod(
            window, [window, change] { change(window); }, Qt::QueuedConnection);
    }

    TMainFrm* const FWindow;
    const QString FSuccessText;
    const QString FFailureText;
};

void TMainFrm::StartAccessCopy(AccessCopyKind kind, const QString& source, const QString& target,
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
