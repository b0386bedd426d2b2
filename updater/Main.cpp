/*
 * Builds the updater window and runs the update on a worker thread. Construction lays out the
 * label and bar, creates "update/" and starts the run. The run reports status, progress, program
 * start and its end from the worker. Each report is queued to the window's thread before it
 * touches a control. The end arrives as a posted WM_UPDATEDONE, whose handler emits updateDone and
 * quits the application. Closing or destroying the window stops the run and waits for the thread
 * before the run object is released.
 */
#include "Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <limits>

#include "WindowPlacement.h"

TMainFrm::TMainFrm(const QString& programFolder, const QString& updateHost,
                   PageFetchLimits pageLimits, DownloadLimits downloadLimits, UpdateTrust trust,
                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      FAppPath(programFolder.endsWith('/') ? programFolder : programFolder + '/'),
      FUpdateHost(updateHost),
      FPageLimits(pageLimits),
      FDownloadLimits(downloadLimits),
      FTrust(std::move(trust)) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(QString::fromUtf8("Qarvel管理软件在线升级系统 - Dormivo管理系统"));
    setFixedSize(505, 113);
    QFont font(QString::fromUtf8("宋体"));
    font.setPixelSize(12);
    setFont(font);

    // The label starts at 114 by 12 pixels; showStatus resizes it to each new text.
    Label4 = new QLabel(UpdateStatus::kStarting, this);
    Label4->setObjectName(QStringLiteral("Label4"));
    Label4->setGeometry(10, 28, 114, 12);
    Label4->setStyleSheet(QStringLiteral("color: green; background: transparent;"));

    FlatProgressBar1 = new QProgressBar(this);
    FlatProgressBar1->setObjectName(QStringLiteral("FlatProgressBar1"));
    FlatProgressBar1->setGeometry(8, 48, 489, 25);
    // This range holds only until the first showProgress sets the real maximum.
    FlatProgressBar1->setRange(0, 100);
    FlatProgressBar1->setValue(0);
    FlatProgressBar1->setTextVisible(false);
    FlatProgressBar1->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid palette(dark); }"
                       "QProgressBar::chunk { background: green; }"));

    // Called last because it starts the worker, whose queued reports use both controls.
    FormCreate();
}

TMainFrm::~TMainFrm() {
    FormDestroy();
}

void TMainFrm::FormCreate() {
    QDir().mkpath(FAppPath + QStringLiteral("update"));
    // The run reaches the window only through its private UpdateView base, which this member may
    // convert to.
    FRun = std::make_unique<UpdateRun>(FAppPath, FUpdateHost, static_cast<UpdateView*>(this),
                                       FPageLimits, FDownloadLimits, FTrust);
    // The thread holds a raw pointer to the run, so FRun must outlive the thread; FormDestroy
    // waits for the thread before releasing it.
    UpdateThreadHandle.reset(QThread::create([run = FRun.get()] { run->UpdateThreadProc(); }));
    UpdateThreadHandle->start();
}

void TMainFrm::FormShow() {
    CentreOnScreen(this);
}

void TMainFrm::FormClose() {
    stopUpdateThread();
}

void TMainFrm::FormDestroy() {
    stopUpdateThread();
    FRun.reset();
}

void TMainFrm::stopUpdateThread() {
    // A close and then the destructor both arrive here; the second time the thread has finished,
    // so the wait returns at once.
    if (!UpdateThreadHandle) return;
    // FRun->stop is called only while the worker still runs.
    if (UpdateThreadHandle->isRunning()) FRun->stop();
    // The stop shuts the open connection, so this wait is short; the run's
    // lists and the controls it reports to outlive the worker.
    UpdateThreadHandle->wait();
}

bool TMainFrm::event(QEvent* event) {
    if (event->type() == WM_UPDATEDONE) {
        emit updateDone();
        // Ends the event loop, so app.exec in RunNovaroll returns.
        QCoreApplication::quit();
        return true;
    }
    return QWidget::event(event);
}

void TMainFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Centring follows the base handling, so it runs on every show.
    FormShow();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void TMainFrm::showStatus(const QString& text) {
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            // Runs on the window's thread; text was captured by value on the worker.
            Label4->setText(text);
            Label4->adjustSize();  // the label grows with its text
            emit statusShown(text);
        },
        Qt::QueuedConnection);
}

void TMainFrm::showProgress(qint64 maximum, qint64 position) {
    // The bar counts in int; halve both ends of a longer length until it fits.
    while (maximum > std::numeric_limits<int>::max()) {
        maximum /= 2;
        position /= 2;
    }
    // A maximum of 0 or below becomes 1, and the position is clamped into 0..barMaximum.
    const int barMaximum = int(qMax<qint64>(maximum, 1));
    const int barPosition = int(qBound<qint64>(0, position, qint64(barMaximum)));
    QMetaObject::invokeMethod(
        this,
        [this, barMaximum, barPosition] {
            FlatProgressBar1->setMaximum(barMaximum);
            FlatProgressBar1->setValue(barPosition);
            emit progressShown(barMaximum, barPosition);
        },
        Qt::QueuedConnection);
}

void TMainFrm::startMainProgram(const QString& path) {
    QMetaObject::invokeMethod(
        this,
        [this, path] {
            // The file is checked when the queued call runs on the window's thread, not when the
            // worker asked.
            const QFileInfo program(path);
            // A missing program is not reported, as a failed start never was.
            if (!program.isFile()) return;
            // An empty working folder lets the program inherit the updater's.
            const bool started = program.isExecutable()
                                     ? QProcess::startDetached(path, {}, QString())
                                     : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
            if (started) emit mainProgramStarted(path);
        },
        Qt::QueuedConnection);
}

void TMainFrm::postUpdateDone() {
    // postEvent may be called from the worker; the event is handled on the window's thread after
    // the reports already queued there.
    QCoreApplication::postEvent(this, new QEvent(WM_UPDATEDONE));
}
