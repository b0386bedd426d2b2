#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include "AccessCopyInUse.h"

// What a backup of the Access data file came to: whether its copy was proven
// and, for a catalogue of backups, what the copy holds.
struct AccessBackupOutcome {
    // The copy was read back from the disk, found equal to what was read from
    // the source (or, for a clone, read back whole) and named target.
    bool proven = false;
    // Why not, in the user's words; a copy that failed its check says that it
    // was removed.
    QString reason;
    // The copy is a clone of the source taken at one instant.
    bool cloned = false;
    // Who had the source open when the copy started.
    FileUsers users;
    // The SHA-256 of the proven copy, 32 raw bytes, and its length in bytes.
    QByteArray sha256;
    qint64 size = 0;
    // The copy may hold a write half done, and its closing text says so: the
    // source was written while it was read, on every attempt, or a clone was
    // taken while a program had it open for writing.
    bool changedWhileCopying = false;
    // How many times the source was copied in search of a moment it held
    // still.
    int attempts = 0;
};
