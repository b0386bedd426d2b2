#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

#include "BackupCatalogue.h"
#include "Outcome.h"

// "--keep N" carried out: the catalogue's rule (BackupRetention.h) applied to
// a backup folder, whether this machine sees it or only the server does.

// How the retention reaches a backup folder.
struct BackupFolderAccess {
    // Whether the file of a catalogued backup is still there as recorded.
    std::function<bool(const CatalogueEntry&)> isPresent;
    // The files with a backup's name in the folder, as full paths.
    std::function<QStringList()> backupNamedFiles;
    // Deletes one backup file: done, or why not.
    std::function<Outcome(const QString& path)> remove;
    // How paths compare on the machine that sees them.
    std::function<bool(const QString&, const QString&)> sameFolder;
    std::function<bool(const QString&, const QString&)> samePath;
};

struct RetentionReport {
    QStringList deleted;  // oldest first
    // Catalogued backups whose file was no longer there, now marked gone.
    QStringList foundGone;
    // Files with a backup's name the catalogue does not know, seen for the
    // first time (left alone, named once).
    QStringList unknown;
    // Done, or the first thing that could not be done; the deletions
    // before it stand.
    Outcome outcome;
};

// Keeps the keep newest proven backups of the folder of runBackup (which
// stays), deletes the older proven ones through access and records each
// deletion in the catalogue. Nothing is deleted when the catalogue cannot be
// read.
RetentionReport KeepNewestBackups(const BackupCatalogue& catalogue, BackupMode mode,
                                  const QString& runBackup, int keep,
                                  const BackupFolderAccess& access, const QDateTime& now);

// The folder access for a folder this machine sees.
BackupFolderAccess LocalBackupFolder(BackupMode mode, const QString& runBackup);
