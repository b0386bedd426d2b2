#include "NovarollWindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QScreen>
#include <limits>

#include "DesignedControls.h"
#include "MainProgramStart.h"
#include "WindowPlacement.h"
#include "WindowThread.h"

NovarollWindow::NovarollWindow(const QString& programFolder, const QString& updateHost,
                               PageFetchLimits pageLimits, DownloadLimits downloadLimits,
                               UpdateTrust trust, QWidget* parent)
    : QWidget(parent, kDesignedWindowFlags),
      FAppPath(programFolder.endsWith('/') ? programFolder : programFolder + '/'),
      FUpdateHost(updateHost),
      FPageLimits(pageLimits),
      FDownloadLimits(downloadLimits),
      FTrust(std::move(trust)) {
    setObjectName(QStringLiteral("MainFrm"));
    SetUpDesignedWindow(this, kNovarollTitle, 505, 113);

    statusLabel = Place(new QLabel(UpdateStatus::kStarting, this), "Label4", 10, 28, 114, 12);
    statusLabel->setStyleSheet(QStringLiteral("color: green; background: transparent;"));

    progressBar = DesignedProgressBar(this, "FlatProgressBar1", 8, 48, 489, 25);
    progressBar->setTextVisible(false);
    progressBar->setStyleSheet(
        QStringLiteral("QProgressBar { background: white; border: 1px solid palette(dark); }"
                       "QProgressBar::chunk { background: green; }"));

    FormCreate();
}

NovarollWindow::~NovarollWindow() {
    FormDestroy();
}

void NovarollWindow::FormCreate() {
    QDir().mkpath(FAppPath + QStringLiteral("update"));
    FRun = std::make_unique<UpdateRun>(FAppPath, FUpdateHost, static_cast<UpdateView*>(this),
                                       FPageLimits, FDownloadLimits, FTrust);
    FUpdateThread.reset(QThread::create([run = FRun.get()] { run->run(); }));
    FUpdateThread->start();
}

void NovarollWindow::FormShow() {
    CentreOnScreen(this);
}

void NovarollWindow::FormClose() {
    stopUpdateThread();
}

void NovarollWindow::FormDestroy() {
    stopUpdateThread();
    FRun.reset();
}

void NovarollWindow::stopUpdateThread() {
    if (!FUpdateThread) return;
    if (FUpdateThread->isRunning()) FRun->stop();
    // The stop shuts the open connection, so this wait is short; the run's
    // lists and the controls it reports to outlive the worker.
    FUpdateThread->wait();
}

void NovarollWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    FormShow();
}

void NovarollWindow::closeEvent(QCloseEvent* event) {
    FormClose();
    event->accept();
}

void NovarollWindow::showStatus(const QString& text) {
    PostToWindow(this, [this, text] {
        statusLabel->setText(text);
        statusLabel->adjustSize();  // the label grows with its text
        emit statusShown(text);
    });
}

void NovarollWindow::showProgress(qint64 maximum, qint64 position) {
    // The bar counts in int; halve both ends of a longer length until it fits.
    while (maximum > std::numeric_limits<int>::max()) {
        maximum /= 2;
        position /= 2;
    }
    const int barMaximum = int(qMax<qint64>(maximum, 1));
    const int barPosition = int(qBound<qint64>(0, position, qint64(barMaximum)));
    PostToWindow(this, [this, barMaximum, barPosition] {
        progressBar->setMaximum(barMaximum);
        progressBar->setValue(barPosition);
        emit progressShown(barMaximum, barPosition);
    });
}

void NovarollWindow::startMainProgram(const QString& path) {
    PostToWindow(this, [this, path] {
        if (StartMainProgram(path)) emit mainProgramStarted(path);
    });
}

// The design's WM_UPDATEDONE message: queued behind every change the run
// posted before it, so the last status has been shown when the program ends.
void NovarollWindow::postUpdateDone() {
    PostToWindow(this, [this] {
        emit updateDone();
        QCoreApplication::quit();
    });
}
