/*
 * Creates the folder and mounts a tmpfs there, limited to bytes (for example 4096 gives
 * "size=4096,mode=0755"). On refusal, errno's text goes into FWhyNot. The destructor unmounts only
 * a mount this object made.
 */
#include "SmallDisk.h"

#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>

SmallDisk::SmallDisk(const QString& folder, qint64 bytes) : FFolder(folder) {
    QDir().mkpath(folder);
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) ==
        0) {
        FMounted = true;
        return;
    }
    FWhyNot = QStringLiteral("mounting a tmpfs on %1 was refused: %2")
                  .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
}

SmallDisk::~SmallDisk() {
    // Detached: a server process that still holds a file there lets go later.
    if (FMounted) ::umount2(QFile::encodeName(FFolder).constData(), MNT_DETACH);
}
