#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "HttpDownload.h"
#include "ManifestTrust.h"
#include "PageFetch.h"
#include "SettingsFile.h"
#include "UpdateReport.h"
#include "UpdateRules.h"
#include "UpdateView.h"

// One update run, done on a worker thread: fetch the manifest, download every
// listed file that is missing locally or newer on the server, install the
// downloaded copies, start the main program, record the server's date text, end.
// It never touches a window; everything shown goes through the UpdateView.
class UpdateRun {
  public:
    // programFolder ends in "/"; host is the update server as
    // UpdateServerSetting.h says (a value it refuses is reported as the
    // manifest's failure, and nothing is asked); trust names the keys a
    // manifest must be signed with, if any.
    UpdateRun(const QString& programFolder, const QString& host, UpdateView* view,
              PageFetchLimits pageLimits = {}, DownloadLimits downloadLimits = {},
              UpdateTrust trust = {});

    // The worker's body; runs once.
    void run();

    // How long the summary stays on screen, when anything failed, before the
    // main program starts and the window closes.
    static constexpr int kFailureSummaryHoldMs = 3000;

    // From the window's thread: the open connection is shut down and the run
    // ends at its next step without downloading, installing, starting or
    // recording anything further. The worker may still be finishing when this
    // returns; the caller waits for it before releasing the run.
    void stop();

  private:
    // Done when the manifest was fetched, stored as "update/update.ini",
    // taken (signed and current, when the build trusts a key) and read;
    // otherwise the status it showed and reported.
    Outcome LoadUpdateList();
    // Shows and reports a manifest that did not come; the failure to return.
    Outcome manifestFailed(const DownloadOutcome& why);
    // The signature page, nothing when the server has none (404), or the
    // failure, shown and reported, when it could not be fetched.
    Result<std::optional<QByteArray>> fetchManifestSignature();
    void downloadPass();
    // What the manifest says of file i beyond its name and folder, or why
    // the file is refused.
    struct FileTerms {
        UpdateFilePaths paths;
        std::optional<qint64> size;
        std::optional<unsigned> mode;
        bool digestListed = false;
    };
    Result<FileTerms> termsOf(qsizetype i) const;
    void refuse(qsizetype i, const QString& reason);
    void fail(qsizetype i, const QString& reason);
    void installPass();
    // Temporary files left by killed runs, in "update/" and beside each listed
    // file (MySet.ini's go at start, see LeftoverTemporaries.h).
    void removeLeftovers();
    void writeDateStamp();
    // Appends the run to log/update.log, shows the summary and, when
    // anything failed, leaves it on screen a while.
    void finishReport();
    bool stopped() const { return FStopped.load(); }

    QString FAppPath;
    QString FBaseAddress;
    std::optional<QString> FHostRefusal;  // why the host cannot be asked at all
    QString FHost;
    UpdateView* FView;
    UpdateTrust FTrust;
    std::unique_ptr<SettingsFile> FUpdateIni;  // the stored manifest while it is read
    QStringList FFileList;
    QStringList FDirList;
    std::vector<bool> FDownloaded;  // per listed file: downloaded whole, to be installed
    // Each listed file's line of the report, once its outcome is known.
    std::vector<std::optional<UpdateReport::FileLine>> FFileResults;
    UpdateReport FReport;
    HttpPageClient FPageClient;
    HttpDownloader FDownloader;
    std::atomic<bool> FStopped{false};
    std::mutex FStopMutex;
    std::condition_variable FStopWake;  // ends the summary's hold at a stop
};

// Texts of the updater window's status line besides the download's own.
namespace UpdateStatus {
inline const QString kStarting = QString::fromUtf8("管理软件在线升级...");
inline const QString kManifestFailed = QString::fromUtf8("在线升级错误...");
inline const QString kDownloadsDone = QString::fromUtf8("客户端升级完成...");
inline const QString kInstalling = QString::fromUtf8("正在更新文件...");
}  // namespace UpdateStatus
