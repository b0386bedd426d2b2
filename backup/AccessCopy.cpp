#include "AccessCopy.h"

#include <exception>

#include "FileReplace.h"

int AccessCopyPercent(std::uint64_t done, std::uint64_t total) {
    if (total == 0 || done >= total) return 100;
    return int(done * 10 / total) * 10;
}

void CopyAccessFile(const QString& source, const QString& target,
                    const std::function<void(int)>& onStep) {
    int reached = 0;
    CopyProgress progress;
    // The system's whole-file copy gives the copy its source's last-write
    // time: a backup shows when its data last changed, and a restored data
    // file carries the time of the data it holds.
    progress.keepModificationTime = true;
    progress.onProgress = [&](std::uint64_t done, std::uint64_t total) {
        const int percent = AccessCopyPercent(done, total);
        while (reached < percent) {
            reached += 10;
            if (onStep) onStep(reached);
        }
    };
    copyFileReplacing(source.toStdString(), target.toStdString(), progress);
}

TAccessCopyThread::TAccessCopyThread(const QString& source, const QString& target, QObject* parent)
    : QThread(parent), FSource(source), FTarget(target) {
    connect(this, &QThread::finished, this, &QObject::deleteLater);
}

void TAccessCopyThread::run() {
    try {
        CopyAccessFile(FSource, FTarget, [this](int percent) { emit stepReached(percent); });
        emit copyFinished(true, QString());
    } catch (const std::exception& error) {
        emit copyFinished(false, QString::fromLocal8Bit(error.what()));
    }
}
