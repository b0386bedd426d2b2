#pragma once

#include <QString>
#include <QStringList>

// Safrendo's command line. Without arguments it opens its window; "--backup"
// runs the backup the window would run with the saved settings, without a
// window or a display, and "--keep N" then removes all but the N newest
// backups; "--list" prints the catalogue of backups; "--second-copy URL"
// saves where the second copy of every backup goes; "--help" prints the usage.
struct SafrendoCommand {
    enum Mode { Window, Backup, List, SetSecondCopy, Help, Invalid };
    Mode mode = Window;
    // Backups to keep after a proven backup; 0 keeps them all.
    int keep = 0;
    // Seconds a SQL Server backup may hear nothing from the server before it
    // is given up ("--stall-minutes M", fractions allowed).
    int stallSeconds = 30 * 60;
    // For SetSecondCopy: the target (empty: none), and an s3 target's
    // "--endpoint" and "--region".
    QString secondCopyUrl;
    QString secondCopyEndpoint;
    QString secondCopyRegion;
    // For Invalid: what is wrong with the arguments.
    QString problem;
};

// arguments: the command line without the program's own name.
SafrendoCommand ParseSafrendoCommand(const QStringList& arguments);

// The text "--help" prints; program is the name the tool was started by.
QString SafrendoHelpText(const QString& program);
