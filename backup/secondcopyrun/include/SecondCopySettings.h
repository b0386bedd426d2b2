#pragma once

#include <QString>

#include "BackupCatalogue.h"
#include "Outcome.h"
#include "SecondCopyAccess.h"
#include "SecondCopyTarget.h"

class SettingsReader;

// The second copy as MySet.ini's DBBak section sets it, and what a run makes
// of it: the target, how to open it, and where this machine reads the backup.

struct SecondCopySettings {
    QString url;  // DBBak/SecondCopy; empty: no second copy
    QString endpoint;
    QString region;
    QString sshKey;      // empty: the user's own
    QString knownHosts;  // empty: the user's own
    // A SQL Server backup's folder as the server names it, and the same
    // folder as mounted on this machine.
    QString sqlServerFolder;
    QString sqlLocalFolder;

    bool wanted() const { return !url.isEmpty(); }
};

SecondCopySettings ReadSecondCopySettings(const SettingsReader& settings);

// Checks the target and saves it with its endpoint and region; an empty url
// turns the second copy off. The reason of a failure is the parser's or the
// settings file's.
Outcome SaveSecondCopyTarget(const QString& programFolder, const QString& url,
                             const QString& endpoint, const QString& region);

// A target ready to use.
struct SecondCopyPlan {
    SecondCopyTarget target;
    SecondCopyAccess access;
};

// The target and its access for programFolder's settings: the SSH files
// named there or the user's own, the S3 keys from their file beside
// MySet.ini. Fails, saying why, for a target that cannot be read or keys
// that cannot be used.
Result<SecondCopyPlan> PlanSecondCopy(const SecondCopySettings& settings,
                                      const QString& programFolder);

// The backup's file as this machine reads it: an Access copy where it was
// written; a SQL Server backup under SQLBakLocalFolder when its server path
// lies in SQLBakServerFolder, or at its own path when that is a file here (a
// server on this machine). Otherwise why this machine cannot read it, and
// what to set.
Result<QString> BackupFileOnThisMachine(const CatalogueEntry& backup,
                                        const SecondCopySettings& settings);
