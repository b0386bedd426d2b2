#include "UpdateRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <limits>
#include <optional>
#include <system_error>

#include "CopyValidators.h"
#include "FileReplace.h"
#include "InstallFile.h"
#include "Leftovers.h"
#include "ManifestAdmission.h"
#include "TextRules.h"
#include "UpdateRules.h"

namespace {

const QString kYes = QStringLiteral("YES");
const QString kNo = QStringLiteral("NO");

}  // namespace

UpdateRun::UpdateRun(const QString& programFolder, const QString& host, UpdateView* view,
                     PageFetchLimits pageLimits, DownloadLimits downloadLimits, UpdateTrust trust)
    : FAppPath(programFolder.endsWith('/') ? programFolder : programFolder + '/'),
      FBaseAddress(UpdateBaseAddress(host)),
      FView(view),
      FTrust(std::move(trust)),
      GetHttp(pageLimits),
      FDownloader(view, downloadLimits) {}

void UpdateRun::stop() {
    FStopped = true;
    GetHttp.abort();
    FDownloader.abort();
}

bool UpdateRun::LoadUpdateList() {
    FFileList.clear();
    FDirList.clear();
    const QString storedPath = StoredManifestPath(FAppPath);
    QByteArray manifest;
    try {
        manifest = GetHttp.Get(FBaseAddress + QStringLiteral("QV_Lodvik.htm"));
        replaceFileWith(storedPath.toStdString(), (manifest + "\r\n").toStdString());
    } catch (const std::exception& error) {
        // The reason stays with the designed text: no answer, an error status
        // or a folder that cannot be written all call for different help.
        FView->showStatus(UpdateStatus::kManifestFailed + QString::fromUtf8(error.what()));
        return false;
    }
    const std::optional<QByteArray> signature =
        FTrust.required ? fetchManifestSignature() : std::nullopt;
    const ManifestRefusal refusal = AdmitManifest(FTrust, manifest, signature, storedPath,
                                                  SettingsFile::pathInFolder(FAppPath));
    if (refusal != ManifestRefusal::None) {
        // Nothing on disk may look like a list that was taken.
        QFile::remove(storedPath);
        FView->showStatus(ManifestRefusalStatus(refusal));
        return false;
    }
    const SettingsFile stored(storedPath);
    for (const QString& name : stored.sectionNames()) {
        // Serial and expiry, never a file.
        if (IsManifestTermsSection(name)) continue;
        FFileList.append(name);
        FDirList.append(stored.readText(name, QStringLiteral("DIR"), QStringLiteral("\\")));
    }
    return true;
}

std::optional<QByteArray> UpdateRun::fetchManifestSignature() {
    try {
        return GetHttp.Get(FBaseAddress + kManifestSignatureName);
    } catch (const PageFetchError&) {
        return std::nullopt;
    }
}

void UpdateRun::downloadPass() {
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString& name = FFileList[i];
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(FAppPath, FBaseAddress, FDirList[i], name);
        bool downloaded = false;
        if (paths && !stopped()) {
            QDateTime localTime;
            // The server's datetime also names the version a partial copy
            // came from, so it is read for missing files too.
            const QString serverTime =
                FUpdateIni->readText(name, QStringLiteral("datetime"), QString());
            // Nothing is asked of the server for a file that is not newer there.
            const bool wanted = !GetLocalFileTime(paths->installed, &localTime) ||
                                ServerCopyIsNewer(serverTime, localTime);
            if (wanted) {
                downloaded = FDownloader.HttpDownload(paths->address, paths->temporary,
                                                      ListedFile{serverTime, listedSize(name)});
                if (!downloaded) showDownloadFailure(name);
            }
        }
        FResultList.append(downloaded ? kYes : kNo);
    }
}

std::optional<qint64> UpdateRun::listedSize(const QString& name) const {
    const QString text = FUpdateIni->readText(name, QStringLiteral("size"), QString()).trimmed();
    return parseBoundedDecimal(QStringView(text), std::numeric_limits<qint64>::max());
}

void UpdateRun::showDownloadFailure(const QString& name) {
    const std::optional<QString> status =
        DownloadFailureStatus(name, FDownloader.lastOutcome(), FDownloader.lastStatusCode());
    if (status) FView->showStatus(*status);
}

void UpdateRun::installPass() {
    for (qsizetype i = 0; i < FFileList.size() && !stopped(); ++i) {
        if (FResultList[i] != kYes) continue;
        const QString& name = FFileList[i];
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(FAppPath, FBaseAddress, FDirList[i], name);
        if (!paths) continue;
        QDir().mkpath(QFileInfo(paths->installed).absolutePath());
        if (!QFileInfo(paths->temporary).isFile()) continue;

        const QString sha256 = SettingsFile(StoredManifestPath(FAppPath))
                                   .readText(name, QStringLiteral("sha256"), QString());
        // A signed manifest always names the digest; without one nothing is
        // known of the bytes.
        if ((FTrust.required || !sha256.isEmpty()) && !FileHasSha256(paths->temporary, sha256)) {
            // Not the file the server meant: the next run fetches it anew.
            QFile::remove(paths->temporary);
            RemoveCopyValidators(paths->temporary);
            continue;
        }
        // On failure the installed file is as it was; the complete copy waits
        // in "update/" and the next run installs it without downloading it again.
        if (InstallDownloadedCopy(paths->temporary, paths->installed))
            RemoveCopyValidators(paths->temporary);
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
    QString date;
    try {
        date = DateStampText(GetHttp.Get(FBaseAddress + QStringLiteral("Date.txt")));
    } catch (const PageFetchError&) {
        date.clear();
    }
    if (stopped()) return;
    try {
        SettingsFile settings(SettingsFile::pathInFolder(FAppPath));
        settings.writeText(kUpdateDate, date);
        settings.release();
    } catch (const SettingsWriteError& error) {
        FView->showStatus(error.message());
    }
}

void UpdateRun::UpdateThreadProc() {
    FView->showProgress(100, 0);
    const bool listed = LoadUpdateList();
    // Temporary files of runs killed midway; only one run works here at a
    // time, so none of them is still being written.
    removeLeftovers();
    if (listed) {
        FView->showProgress(100, 0);
        FUpdateIni = std::make_unique<SettingsFile>(StoredManifestPath(FAppPath));
        downloadPass();
        FUpdateIni.reset();
        GetHttp.Disconnect();
        if (stopped()) return;
        FView->showStatus(UpdateStatus::kDownloadsDone);
    }
    if (stopped()) return;
    FView->showStatus(UpdateStatus::kInstalling);
    installPass();
    if (stopped()) return;
    FView->startMainProgram(FAppPath + QStringLiteral("QV_Lodvik.exe"));
    writeDateStamp();
    if (stopped()) return;
    FView->postUpdateDone();
}
