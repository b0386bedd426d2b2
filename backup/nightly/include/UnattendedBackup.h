#pragma once

#include <QString>
#include <QTextStream>

#include "SecondCopySettings.h"
#include "StartupRules.h"

class SettingsReader;

// How long an unattended SQL Server backup waits on a silent server by default.
inline constexpr int kDefaultStallMinutes = 30;

// "Safrendo --backup": the backup the window would run with the settings
// saved in MySet.ini, with no window and no display, for a timer or cron.

// What the saved settings ask of one run, read once at its start (the
// password deciphered once) and handed down: a save from Setvanta during
// the run applies to the next one.
struct UnattendedBackupPlan {
    // LINKFLAG/LinkSql reads "1", as start-up decides: the SQL Server
    // database, into DBBak/SQLBakPath as the server sees it. Otherwise the
    // Access data file, into DBBak/ACCBakPath.
    bool sqlServer = false;
    QString folder;
    // The login and folders as the window's start reads them.
    StartupSettings startup;
    SecondCopySettings secondCopy;
};

UnattendedBackupPlan ReadUnattendedBackupPlan(const SettingsReader& settings);

// Exit statuses of the run.
enum UnattendedExit : int {
    kBackupProven = 0,
    kBackupFailed = 1,
    kBackupNotPossible = 2,
    // The backup is proven and kept, but its second copy failed.
    kSecondCopyFailed = 3,
};

// Runs one backup for the program folder (ending in "/"): progress lines and
// the closing text go to out, every failure with its reason to err; the
// result is recorded in the catalogue (BackupCatalogue.h) and appended to
// log/backup.log when that file exists. Only after a proven backup, and when
// keep > 0, the proven backups beyond the keep newest that the catalogue
// holds for that folder are deleted by the rule of BackupRetention.h, the
// one just made always kept (each named on out and in the log). Then, when
// the settings ask for one, the backup's second copy is made and proven on
// its target (SecondCopyRun.h), and --keep applies there too. Returns
// kBackupProven only for a backup that was read back and found whole (and
// its second copy, where one is asked for); kSecondCopyFailed when only the
// second copy failed.
//
// stallSeconds bounds a SQL Server backup's silence: when the server sends
// nothing at all (no progress, no result) for that long, the statement is
// cancelled and the run fails with that reason.
int RunUnattendedBackup(const QString& programFolder, int keep, QTextStream& out, QTextStream& err,
                        int stallSeconds = kDefaultStallMinutes * 60);
