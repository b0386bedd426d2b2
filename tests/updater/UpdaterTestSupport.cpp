#include "UpdaterTestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "TempFolder.h"

QString ServedPath(const QString& name) {
    // Relative, with no leading slash, so it can be joined below a server root; RequestsFor adds
    // the slash that request lines carry.
    return QStringLiteral("update/QV_Lodvik/") + name;
}

QString MainProgramMarker(const QString& programFolder) {
    return QDir(programFolder).filePath(QStringLiteral("main-program-started"));
}

void WriteMainProgramStandIn(const QString& programFolder) {
    const QString path = QDir(programFolder).filePath(QStringLiteral("QV_Lodvik.exe"));
    // Written beside and renamed, so a test never reads half a marker.
    writeFileBytes(path,
                   "#!/bin/sh\n"
                   "folder=$(dirname \"$0\")\n"
                   "pwd > \"$folder/.marker.tmp\" && mv \"$folder/.marker.tmp\" "
                   "\"$folder/main-program-started\"\n");
    QFile::setPermissions(path,
                          QFile::permissions(path) | QFileDevice::ExeOwner | QFileDevice::ExeUser);
}

bool WaitForFile(const QString& path, int boundMs) {
    QDeadlineTimer deadline(boundMs);
    while (!QFileInfo::exists(path)) {
        if (deadline.hasExpired()) return false;
        QThread::msleep(20);
    }
    return true;
}

QMap<QString, QByteArray> FilesBelow(const QString& folder, const QStringList& excludedPrefixes) {
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = root.relativeFilePath(it.next());
        bool excluded = false;
        for (const QString& prefix : excludedPrefixes)
            excluded = excluded || relative.startsWith(prefix);
        if (!excluded) files.insert(relative, readFileBytes(it.filePath()));
    }
    return files;
}

QStringList RequestsFor(const QStringList& log, const QString& name) {
    QStringList lines;
    for (const QString& line : log)
        if (line.contains(QStringLiteral("/update/QV_Lodvik/") + name + ' ')) lines.append(line);
    return lines;
}
