#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <memory>
#include <optional>

#include "HttpDownload.h"
#include "ManifestTrust.h"
#include "PageFetch.h"
#include "SettingsFile.h"
#include "UpdateView.h"

// One update run, done on a worker thread: fetch the manifest, download every
// listed file that is missing locally or newer on the server, install the
// downloaded copies, start the main program, record the server's date text, end.
// It never touches a window; everything shown goes through the UpdateView.
class UpdateRun {
  public:
    // programFolder ends in "/"; host is host[:port] of the update server;
    // trust names the keys a manifest must be signed with, if any.
    UpdateRun(const QString& programFolder, const QString& host, UpdateView* view,
              PageFetchLimits pageLimits = {}, DownloadLimits downloadLimits = {},
              UpdateTrust trust = {});

    // The worker's body; runs once.
    void UpdateThreadProc();

    // From the window's thread: the open connection is shut down and the run
    // ends at its next step without downloading, installing, starting or
    // recording anything further. The worker may still be finishing when this
    // returns; the caller waits for it before releasing the run.
    void stop();

  private:
    // True when the manifest was fetched, stored as "update/update.ini",
    // taken (signed and current, when the build trusts a key) and read.
    bool LoadUpdateList();
    // The signature page, or nothing when it cannot be fetched.
    std::optional<QByteArray> fetchManifestSignature();
    void downloadPass();
    // Why the download of a listed file failed, where the user can act on it.
    void showDownloadFailure(const QString& name);
    // The manifest's "size" of a file; nothing when it names none.
    std::optional<qint64> listedSize(const QString& name) const;
    void installPass();
    // Temporary files left by killed runs, in "update/" and beside each listed
    // file (MySet.ini's go at start, see LeftoverTemporaries.h).
    void removeLeftovers();
    void writeDateStamp();
    bool stopped() const { return FStopped.load(); }

    QString FAppPath;
    QString FBaseAddress;
    UpdateView* FView;
    UpdateTrust FTrust;
    std::unique_ptr<SettingsFile> FUpdateIni;  // the stored manifest while it is read
    QStringList FFileList;
    QStringList FDirList;
    QStringList FResultList;
    HttpPageClient GetHttp;
    HttpDownloader FDownloader;
    std::atomic<bool> FStopped{false};
};

// Texts of Label4 besides the download's own.
namespace UpdateStatus {
inline const QString kStarting = QString::fromUtf8("管理软件在线升级...");
inline const QString kManifestFailed = QString::fromUtf8("在线升级错误...");
inline const QString kDownloadsDone = QString::fromUtf8("客户端升级完成...");
inline const QString kInstalling = QString::fromUtf8("正在更新文件...");
}  // namespace UpdateStatus
