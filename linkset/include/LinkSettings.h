#pragma once

#include <QString>
#include <optional>

#include "Outcome.h"
#include "SqlServerLogin.h"

class SettingsFile;

// The connection part of MySet.ini as Setvanta edits it. The window keeps none
// of this between events: it builds one from its controls when the user saves
// and spreads a loaded one over its controls when it opens.
struct LinkSettings {
    // The QV_DBSET section (StoredLogin.h): the login, with the password in
    // clear here and enciphered in the file, and the database.
    SqlServerLogin login;
    QString database;

    bool sqlServer = false;        // LINKFLAG/LinkSql: SQL Server rather than the Access file
    bool historyDatabase = false;  // LINKFLAG/LinkDB: a historical database file
    QString historyPath;           // LINKFLAG/LinkStr
    bool networkEdition = false;   // LINKFLAG/SoftVer: network rather than standalone
    // UPDATE/UpdateHost: the update server (UpdateServerSetting.h), empty
    // for the one built in.
    QString updateHost;

    bool operator==(const LinkSettings&) const = default;
};

// What the window opens with: the settings, and why the stored password gave
// none (the password is then empty, to be typed again); done otherwise.
struct LoadedLinkSettings {
    LinkSettings settings;
    Outcome storedPassword;
};

// A missing file or key gives empty texts and the Access, current database
// and standalone choices; a QV_PW that cannot be deciphered gives an empty
// password and says so.
LoadedLinkSettings loadLinkSettings(const SettingsFile& file);

// The reasons a save is refused before anything is written: a historical
// database without its path, and an update server the updater could not ask
// (the sentence a user reads; nothing when the field is empty or fine).
bool lacksHistoryPath(const LinkSettings& settings);
std::optional<QString> updateHostRefusalText(const LinkSettings& settings);

// What a save did beyond writing the keys.
struct LinkSaveOutcome {
    // The file was open to other users and holds a password, so the save
    // left it to its owner alone.
    bool narrowedToOwner = false;
};

// Writes LinkSql; for SQL Server the four QV_DBSET keys; LinkDB and, for a
// historical database, LinkStr; then SoftVer; then UpdateHost, when it is
// set or was set before (an emptied field leaves it empty: the built-in
// server again), so a file that never named one gains no key. Keys that the choices make
// irrelevant keep their old values, so switching back later finds the earlier
// login or path still filled in.
//
// The password is enciphered before the first write, so a password the cipher
// refuses leaves the file untouched. A write the system refuses throws
// SettingsWriteError; the keys written before it stay in the file.
//
// A file that holds a password, saved now or kept from an earlier SQL Server
// save (an Access save leaves the login in place), is left to its owner
// alone by every write (SettingsFile.h); the outcome says when that took
// rights away. The first write that puts a password in does so in the same
// replacement, so no moment passes with it in a file others may read.
LinkSaveOutcome saveLinkSettings(SettingsFile& file, const LinkSettings& settings);

// UpdateHost alone, by the rule above; install.sh's way in (UpdateHostCommand.h).
void saveUpdateHost(SettingsFile& file, const QString& value);

// The line the success box adds when the save narrowed the file's mode.
QString narrowedToOwnerText();

// What the window says when another program's save of the settings file
// outlasted the wait: nothing was saved, and the values typed are still there.
QString settingsBusyText(const QString& settingsPath);
