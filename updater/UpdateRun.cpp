#include "UpdateRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <optional>
#include <system_error>

#include "FileReplace.h"
#include "UpdateRules.h"

namespace {

const QString kYes = QStringLiteral("YES");
const QString kNo = QStringLiteral("NO");

}  // namespace

UpdateRun::UpdateRun(const QString& programFolder, const QString& host, UpdateView* view,
                     PageFetchLimits pageLimits, DownloadLimits downloadLimits)
    : FAppPath(programFolder.endsWith('/') ? programFolder : programFolder + '/'),
      baseAddress_(UpdateBaseAddress(host)),
      view_(view),
      GetHttp(pageLimits),
      downloader_(view, downloadLimits) {}

void UpdateRun::stop() {
    stopped_ = true;
    GetHttp.abort();
    downloader_.abort();
}

bool UpdateRun::LoadUpdateList() {
    FFileList.clear();
    FDirList.clear();
    const QString storedPath = FAppPath + QStringLiteral("update/update.ini");
    QByteArray manifest;
    try {
        manifest = GetHttp.Get(baseAddress_ + QStringLiteral("QV_Lodvik.htm")) + "\r\n";
        replaceFileWith(storedPath.toStdString(), manifest.toStdString());
    } catch (const std::exception&) {
        view_->showStatus(UpdateStatus::kManifestFailed);
        return false;
    }
    const SettingsFile stored(storedPath);
    for (const QString& name : stored.sectionNames()) {
        FFileList.append(name);
        FDirList.append(stored.readText(name, QStringLiteral("DIR"), QStringLiteral("\\")));
    }
    return true;
}

void UpdateRun::downloadPass() {
    for (qsizetype i = 0; i < FFileList.size(); ++i) {
        const QString& name = FFileList[i];
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(FAppPath, baseAddress_, FDirList[i], name);
        bool downloaded = false;
        if (paths && !stopped()) {
            QDateTime localTime;
            // Nothing is asked of the server for a file that is not newer there.
            const bool wanted =
                !GetLocalFileTime(paths->installed, &localTime) ||
                ServerCopyIsNewer(FUpdateIni->readText(name, QStringLiteral("datetime"), QString()),
                                  localTime);
            if (wanted) downloaded = downloader_.HttpDownload(paths->address, paths->temporary);
        }
        FResultList.append(downloaded ? kYes : kNo);
    }
}

void UpdateRun::installPass() {
    for (qsizetype i = 0; i < FFileList.size() && !stopped(); ++i) {
        if (FResultList[i] != kYes) continue;
        const QString& name = FFileList[i];
        const std::optional<UpdateFilePaths> paths =
            PathsOfUpdateFile(FAppPath, baseAddress_, FDirList[i], name);
        if (!paths) continue;
        QDir().mkpath(QFileInfo(paths->installed).absolutePath());
        if (!QFileInfo(paths->temporary).isFile()) continue;

        const QString sha256 = SettingsFile(FAppPath + QStringLiteral("update/update.ini"))
                                   .readText(name, QStringLiteral("sha256"), QString());
        if (!sha256.isEmpty() && !FileHasSha256(paths->temporary, sha256)) {
            // Not the file the server meant: the next run fetches it anew.
            QFile::remove(paths->temporary);
            continue;
        }
        try {
            CopyProgress keepTime;
            keepTime.keepModificationTime = true;
            copyFileReplacing(paths->temporary.toStdString(), paths->installed.toStdString(),
                              keepTime);
            QFile::remove(paths->temporary);
        } catch (const std::system_error&) {
            // The installed file is as it was; the complete copy waits in
            // "update/" and the next run installs it without downloading it again.
        }
    }
}

void UpdateRun::writeDateStamp() {
    QString date;
    try {
        date = DateStampText(GetHttp.Get(baseAddress_ + QStringLiteral("Date.txt")));
    } catch (const PageFetchError&) {
        date.clear();
    }
    if (stopped()) return;
    try {
        SettingsFile settings(SettingsFile::pathInFolder(FAppPath));
        settings.writeText(QStringLiteral("UPDATE"), QStringLiteral("Date"), date);
        settings.release();
    } catch (const SettingsWriteError& error) {
        view_->showStatus(error.message());
    }
}

void UpdateRun::UpdateThreadProc() {
    view_->showProgress(100, 0);
    if (LoadUpdateList()) {
        view_->showProgress(100, 0);
        FUpdateIni = std::make_unique<SettingsFile>(FAppPath + QStringLiteral("update/update.ini"));
        downloadPass();
        FUpdateIni.reset();
        GetHttp.Disconnect();
        if (stopped()) return;
        view_->showStatus(UpdateStatus::kDownloadsDone);
    }
    if (stopped()) return;
    view_->showStatus(UpdateStatus::kInstalling);
    installPass();
    if (stopped()) return;
    view_->startMainProgram(FAppPath + QStringLiteral("QV_Lodvik.exe"));
    writeDateStamp();
    if (stopped()) return;
    view_->postUpdateDone();
}
