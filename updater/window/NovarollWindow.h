#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QThread>
#include <QWidget>
#include <memory>

#include "PageFetch.h"
#include "UpdateRun.h"
#include "UpdateView.h"

// The updater's caption, on its window and its boxes.
inline const QString kNovarollTitle =
    QString::fromUtf8("Qarvel管理软件在线升级系统 - Dormivo管理系统");

// The updater's one window: a status label and a progress bar that the update
// run, working on its own thread, keeps current. Creating the window creates
// the "update/" folder and starts the run; closing it stops the run. The
// designed form TMainFrm, named MainFrm as objectName.
class NovarollWindow : public QWidget, private UpdateView {
    Q_OBJECT

  public:
    // programFolder ends in "/"; updateHost is host[:port] of the update server.
    // trust names the keys the update's manifest must be signed with, if any.
    NovarollWindow(const QString& programFolder, const QString& updateHost,
                   PageFetchLimits pageLimits = {}, DownloadLimits downloadLimits = {},
                   UpdateTrust trust = {}, QWidget* parent = nullptr);
    ~NovarollWindow() override;

    // The controls, named Label4 and FlatProgressBar1 as designed (objectName).
    QLabel* statusLabel = nullptr;
    QProgressBar* progressBar = nullptr;

  signals:
    // Emitted on the window's thread as each change is applied, in order.
    void statusShown(const QString& text);
    void progressShown(int maximum, int position);
    void mainProgramStarted(const QString& path);
    // Emitted when the run's end (the design's WM_UPDATEDONE) reaches the
    // window, just before the program is told to end.
    void updateDone();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void FormCreate();
    void FormShow();
    void FormClose();
    void FormDestroy();
    // Ends the worker, shutting its connection, and waits for it.
    void stopUpdateThread();

    // UpdateView, called on the worker.
    void showStatus(const QString& text) override;
    void showProgress(qint64 maximum, qint64 position) override;
    void startMainProgram(const QString& path) override;
    void postUpdateDone() override;

    QString FAppPath;
    QString FUpdateHost;
    PageFetchLimits FPageLimits;
    DownloadLimits FDownloadLimits;
    UpdateTrust FTrust;
    std::unique_ptr<UpdateRun> FRun;  // the lists and connections the worker uses
    std::unique_ptr<QThread> FUpdateThread;
};
