#pragma once

#include <QEvent>
#include <QLabel>
#include <QProgressBar>
#include <QString>
#include <QThread>
#include <QWidget>
#include <memory>

#include "PageFetch.h"
#include "UpdateRun.h"
#include "UpdateView.h"

// Sent by the worker when the run is over; its handler ends the program. The
// number is the one the window message always had (the first user message
// 1024, plus 1000), which lies within Qt's range for user events.
inline constexpr QEvent::Type WM_UPDATEDONE = QEvent::Type(2024);
static_assert(WM_UPDATEDONE > QEvent::User && WM_UPDATEDONE < QEvent::MaxUser);

// The updater's one window: a status label and a progress bar that the update
// run, working on its own thread, keeps current. Creating the window creates
// the "update/" folder and starts the run; closing it stops the run.
class TMainFrm : public QWidget, private UpdateView {
    Q_OBJECT

  public:
    // programFolder ends in "/"; updateHost is host[:port] of the update server.
    // trust names the keys the update's manifest must be signed with, if any.
    TMainFrm(const QString& programFolder, const QString& updateHost,
             PageFetchLimits pageLimits = {}, DownloadLimits downloadLimits = {},
             UpdateTrust trust = {}, QWidget* parent = nullptr);
    ~TMainFrm() override;

    QLabel* Label4 = nullptr;
    QProgressBar* FlatProgressBar1 = nullptr;

  signals:
    // Emitted on the window's thread as each change is applied, in order.
    void statusShown(const QString& text);
    void progressShown(int maximum, int position);
    void mainProgramStarted(const QString& path);
    // Emitted when WM_UPDATEDONE is handled, just before the program is told to end.
    void updateDone();

  protected:
    bool event(QEvent* event) override;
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
    std::unique_ptr<QThread> UpdateThreadHandle;
};
