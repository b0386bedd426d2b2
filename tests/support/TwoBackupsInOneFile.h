#pragma once

#include <QFile>
#include <QString>

// A backup's file is named to the minute, so two backups within one minute
// land in one file as sets 1 and 2. Runs pairs of backups until a pair shares
// its file; a pair that straddled a minute's turn is removed first, so the
// kept pair starts a file of its own and is never sets 2 and 3 of the later
// one. runBackup() runs one backup and gives its file as the server names it;
// localPath() maps that name to where this machine sees it. The shared file,
// or an empty text if the minute turned between every pair.
template <typename RunBackup, typename LocalPath>
QString TwoBackupsInOneFile(RunBackup runBackup, LocalPath localPath) {
    QString first;
    QString second;
    for (int attempt = 0; attempt < 3; ++attempt) {
        for (const QString& earlier : {first, second})
            if (!earlier.isEmpty()) QFile::remove(localPath(earlier));
        first = runBackup();
        second = runBackup();
        if (first == second) return first;
    }
    return QString();
}
