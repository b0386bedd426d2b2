#include "UpdateRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <optional>
#include <system_error>

#include "CopyValidators.h"
#include "FileReplace.h"
#include "InstallFile.h"
#include "Leftovers.h"
#include "ManifestAdmission.h"
#include "ManifestFormat.h"
#include "UpdateServerSetting.h"

namespace {

// The status line for a listed file the run will not install.
QString RefusedText(const QString& name, const QString& reason) {
    return name + QStringLiteral(u"被拒绝：") + reason;
}

// Where a refused update server is set right.
const QString kWhereToSetTheHost = QStringLiteral(
    u"（在“数据库连接设置”的“升级服务器”中改正，即 MySet.ini 的 [UPDATE] UpdateHost）");

const QString kSignatureNotFetched = QStringLiteral(u"在线升级错误：升级列表的签名无法取得：");

}  // namespace

UpdateRun::UpdateRun(const QString& programFolder, const QString& host, UpdateView* view,
                     PageFetchLimits pageLimits, DownloadLimits downloadLimits, UpdateTrust trust)
    : FAppPath(programFolder.endsWith('/') ? programFolder : programFolder + '/'),
      FBaseAddress(UpdateBaseAddress(host)),
      FHostRefusal(UpdateHostRefusal(host)),
      FHost(host),
      FView(view),
      FTrust(std::move(trust)),
      FPageClient(pageLimits),
      FDownloader(view, downloadLimits) {}

void UpdateRun::stop() {
    {
        std::lock_guard lock(FStopMutex);
        FStopped = true;
    }
    FStopWake.notify_all();
    FPageClient.abort();
    FDownloader.abort();
}

Outcome UpdateRun::LoadUpdateList() {
    FFileList.clear();
    FDirList.clear();
    if (FHostRefusal) {
        // Asked of no server at all: another one than the user set would
        // hide the mistake, and this one cannot be asked.
        const QString reason = UpdateHostRefusalText(FHost, *FHostRefusal) + kWhereToSetTheHost;
        const QString status = UpdateStatus::kManifestFailed + reason;
        FView->showStatus(status);
        FReport.manifestFailed(reason);
        return Failure(status);
    }
    const QString storedPath = StoredManifestPath(FAppPath);
    const PageAnswer fetched = FPageClient.get(FBaseAddress + kManifestPageName);
    // The reason stays with the designed text: no answer, an error status or
    // a refused certificate all call for different help.
    if (!fetched.ok()) return manifestFailed(fetched.outcome());
    const QByteArray& manifest = fetched.value();
    try {
        replaceFileWith(storedPath.toStdString(), (manifest + "\r\n").toStdString());
    } catch (const std::exception& error) {
        const QString reason = QStringLiteral(u"无法保存升级清单");
        const QString status = UpdateStatus::kManifestFailed + reason + QStringLiteral(u"（") +
                               QString::fromUtf8(error.what()) + QStringLiteral(u"）");
        FView->showStatus(status);
        FReport.manifestFailed(reason, QString::fromUtf8(error.what()));
        return Failure(status);
    }
    std::optional<QByteArray> signature;
    if (FTrust.required) {
        const Result<std::optional<QByteArray>> fetched = fetchManifestSignature();
        if (!fetched.ok()) {
            QFile::remove(storedPath);
            return Failure(fetched.reason());
        }
        signature = fetched.value();
    }
    const ManifestAdmission admission = AdmitManifest(FTrust, manifest, signature, storedPath,
                                                      SettingsFile::pathInFolder(FAppPath));
    if (!admission.ok()) {
        // Nothing on disk may look like a list that was taken.
        QFile::remove(storedPath);
        const QString status = ManifestRefusalStatus(admission.code(), admission.reason());
        FView->showStatus(status);
        FReport.manifestFailed(status);
        return Failure(status);
    }
    const SettingsFile stored(storedPath);
    for (const QString& name : stored.sectionNames()) {
        // Serial and expiry, never a file.
        if (IsManifestTermsSection(name)) continue;
        FFileList.append(name);
        FDirList.append(stored.readText(name, kFileDirKey, kFileDirDefault));
    }
    FFileResults.assign(size_t(FFileList.size()), std::nullopt);
    return {};
}

Outcome UpdateRun::manifestFailed(const DownloadOutcome& why) {
    const QString status = UpdateStatus::kManifestFailed + why.logReason();
    FView->showStatus(status);
    FReport.manifestFailed(why.reason(), why.detail());
    return Failure(status);
}

Result<std::optional<QByteArray>> UpdateRun::fetchManifestSignature() {
    const PageAnswer fetched = FPageClient.get(FBaseAddress + kManifestSignatureName);
    if (fetched.ok()) return std::optional<QByteArray>(fetched.value());
    // Only a server that says it has no such file has no signature; any
    // other failure is the fetch's own, and its reason is the one to show.
    const DownloadOutcome& why = fetched.outcome();
    if (why.statusCode() == 404) return std::optional<QByteArray>();
    const QString status = kSignatureNotFetched + why.logReason();
    FView->showStatus(status);
    FReport.manifestFailed(kSignatureNotFetched + why.reason(), why.detail());
    return Failure(status);
}

Result<UpdateRun::FileTerms> UpdateRun::termsOf(qsizetype i) const {
    const QString& name = FFileList[i];
    if (!IsSafeFileName(name))
        return Failure(QStringLiteral(u"文件名不能用作程序文件夹中的文件名"));
    if (const std::optional<QString> dir = DirValueRefusal(FDirList[i]))
        return Failure(*dir + QStringLiteral(u"（DIR=") + FDirList[i] + QStringLiteral(u"）"));
    const std::optional<UpdateFilePaths> paths =
        PathsOfUpdateFile(FAppPath, FBaseAddress, FDirList[i], name);
    if (!paths) return Failure(QStringLiteral(u"文件会占用升级程序自己的文件"));
    const SettingsFile manifest(StoredManifestPath(FAppPath));
    FileTerms terms{*paths, std::nullopt, std::nullopt,
                    !manifest.readText(name, kFileDigestKey, QString()).isEmpty()};
    const QString mode = manifest.readText(name, kFileModeKey, QString());
    if (!ParseManifestMode(mode, &terms.mode))
        return Failure(QStringLiteral(u"mode=%1不允许（只接受644或755）").arg(mode));
    const QString size = manifest.readText(name, kFileSizeKey, QString());
    if (!ParseManifestSize(size, &terms.size))
        return Failure(QStringLiteral(u"size=%1不是文件大小").arg(size));
    return terms;
}

void UpdateRun::refuse(qsizetype i, const QString& reason) {
    FFileResults[size_t(i)] =
        UpdateReport::FileLine{FFileList[i], UpdateReport::Result::Refused, reason};
    FView->showStatus(RefusedText(FFileList[i], reason));
}

void UpdateRun::fail(qsizetype i, const QString& reason) {
    FFileResults[size_t(i)] =
        UpdateReport::FileLine{FFileList[i], UpdateReport::Result::Failed, reason};
}

void UpdateRun::downloadPass() {
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString& name = FFileList[i];
        bool downloaded = false;
        if (stopped()) {
            FDownloaded.push_back(false);
            continue;
        }
        const Result<FileTerms> terms = termsOf(i);
        if (!terms.ok()) refuse(i, terms.reason());
        if (terms.ok()) {
            QDateTime localTime;
            // The server's datetime also names the version a partial copy
            // came from, so it is read for missing files too.
            const QString serverTime = FUpdateIni->readText(name, kFileTimeKey, QString());
            const bool installed = GetLocalFileTime(terms.value().paths.installed, &localTime);
            // Nothing is asked of the server for a file that is not newer there.
            const bool wanted = !installed || ServerCopyIsNewer(serverTime, localTime);
            if (!wanted && !ParseManifestDateTime(serverTime)) {
                refuse(i, QStringLiteral(u"datetime=%1无法识别，保留原文件").arg(serverTime));
            } else if (!wanted) {
                FFileResults[size_t(i)] =
                    UpdateReport::FileLine{name, UpdateReport::Result::UpToDate, {}};
            } else {
                const DownloadOutcome download = FDownloader.HttpDownload(
                    terms.value().paths.address, terms.value().paths.temporary,
                    ListedFile{serverTime, terms.value().size, terms.value().digestListed});
                downloaded = download.ok();
                if (const std::optional<QString> status = DownloadFailureStatus(name, download))
                    FView->showStatus(*status);
                if (!downloaded && download.code() != DownloadCode::Aborted)
                    fail(i, DownloadFailureLogText(download));
            }
        }
        FDownloaded.push_back(downloaded);
    }
}

void UpdateRun::installPass() {
    for (qsizetype i = 0; i < FFileList.size() && !stopped(); ++i) {
        if (!FDownloaded[size_t(i)]) continue;
        const QString& name = FFileList[i];
        // Refused already in the download pass, which downloaded nothing then.
        const Result<FileTerms> terms = termsOf(i);
        if (!terms.ok()) continue;
        const UpdateFilePaths& paths = terms.value().paths;
        QDir().mkpath(QFileInfo(paths.installed).absolutePath());
        if (!QFileInfo(paths.temporary).isFile()) {
            fail(i, QStringLiteral(u"下载的临时文件不见了"));
            continue;
        }

        const QString sha256 =
            SettingsFile(StoredManifestPath(FAppPath)).readText(name, kFileDigestKey, QString());
        // A signed manifest always names the digest; without one nothing is
        // known of the bytes.
        if (FTrust.required || !sha256.isEmpty()) {
            const Result<bool> matches = FileMatchesSha256(paths.temporary, sha256);
            if (!matches.ok()) {
                // Kept: it may be whole and only unreadable for now.
                const QString reason = QStringLiteral(u"下载的临时文件无法读取（") +
                                       matches.reason() + QStringLiteral(u"）");
                fail(i, reason);
                FView->showStatus(RefusedText(name, reason));
                continue;
            }
            if (!matches.value()) {
                // Not the file the server meant: the next run fetches it anew.
                QFile::remove(paths.temporary);
                RemoveCopyValidators(paths.temporary);
                const QString reason = QStringLiteral(u"下载的文件与升级清单的sha256不符，已删除");
                fail(i, reason);
                FView->showStatus(RefusedText(name, reason));
                continue;
            }
        }
        // On failure the installed file is as it was; the complete copy waits
        // in "update/" and the next run installs it without downloading it again.
        const Outcome installed =
            InstallDownloadedCopy(paths.temporary, paths.installed, terms.value().mode);
        if (installed.ok()) {
            RemoveCopyValidators(paths.temporary);
            FFileResults[size_t(i)] =
                UpdateReport::FileLine{name, UpdateReport::Result::Installed, {}};
        } else {
            fail(i, QStringLiteral(u"无法替换程序文件夹中的文件：") + installed.reason());
        }
    }
}

void UpdateRun::removeLeftovers() {
    RemoveLeftoverTemporaries(FAppPath + QStringLiteral("update"), FFileList);
    // MySet.ini's are removed at start, and only while no other tool runs:
    // the settings window may be writing it right now.
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(FAppPath, FBaseAddress, FDirList[i], FFileList[i]);
        if (paths) RemoveLeftoverTemporariesOf(paths->installed);
    }
}

void UpdateRun::writeDateStamp() {
    // The manifest's failure said why; no page of that address is asked.
    if (FHostRefusal) return;
    const PageAnswer fetched = FPageClient.get(FBaseAddress + kDateStampPageName);
    if (!fetched.ok()) {
        // No date came: the one recorded by the last run that had one stays.
        FReport.dateNotFetched(
            DownloadFailureReason(fetched.outcome().code(), fetched.outcome().statusCode()));
        return;
    }
    const QString date = DateStampText(fetched.value());
    if (stopped()) return;
    try {
        SettingsFile settings(SettingsFile::pathInFolder(FAppPath));
        settings.writeText(kUpdateDate, date);
    } catch (const SettingsWriteError& error) {
        FView->showStatus(error.message());
        FReport.dateStampFailed(error.message());
    }
}

void UpdateRun::finishReport() {
    for (const std::optional<UpdateReport::FileLine>& line : FFileResults)
        if (line) FReport.add(line->name, line->result, line->reason);
    if (stopped()) FReport.stopped();
    QString text = FReport.logText(QDateTime::currentDateTime(), FBaseAddress);
    const std::optional<QString> logFailure = AppendUpdateLog(FAppPath, text);
    if (stopped()) return;
    QString summary = FReport.summaryText();
    if (logFailure)
        summary += QStringLiteral(u"（日志无法写入：") + *logFailure + QStringLiteral(u"）");
    FView->showStatus(summary);
    if (!FReport.anythingFailed()) return;
    // Long enough to read why, short of keeping the user from the program.
    std::unique_lock lock(FStopMutex);
    FStopWake.wait_for(lock, std::chrono::milliseconds(kFailureSummaryHoldMs),
                       [this] { return stopped(); });
}

void UpdateRun::run() {
    FView->showProgress(100, 0);
    // A manifest that was not taken has been shown and reported already.
    const bool listed = LoadUpdateList().ok();
    // Temporary files of runs killed midway; only one run works here at a
    // time, so none of them is still being written.
    removeLeftovers();
    if (listed) {
        FView->showProgress(100, 0);
        FUpdateIni = std::make_unique<SettingsFile>(StoredManifestPath(FAppPath));
        downloadPass();
        FUpdateIni.reset();
        FPageClient.disconnect();
        if (stopped()) return finishReport();
        FView->showStatus(UpdateStatus::kDownloadsDone);
    }
    if (stopped()) return finishReport();
    FView->showStatus(UpdateStatus::kInstalling);
    installPass();
    if (stopped()) return finishReport();
    writeDateStamp();
    finishReport();
    if (stopped()) return;
    FView->startMainProgram(FAppPath + QStringLiteral("QV_Lodvik.exe"));
    FView->postUpdateDone();
}
