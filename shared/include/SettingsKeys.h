#pragma once

#include <QStringView>

// Every section and key of MySet.ini, and which tool writes and which reads
// it. The tools meet only here: a key one tool writes and another reads is
// their whole contract, so each tool names its keys through this header and
// nowhere else. The management program itself reads some keys as well; it is
// not one of these tools and is not listed.

enum SettingsTool : unsigned {
    kNoTool = 0,
    kSafrendo = 1,  // backup and restore
    kSetvanta = 2,  // connection settings
    kNovaroll = 4,  // updater
};

struct SettingsKey {
    QStringView section;
    QStringView key;
    unsigned writtenBy;  // SettingsTool bits
    unsigned readBy;     // SettingsTool bits
};

// What the management data are and how they are reached.
inline constexpr QStringView kLinkFlagSection = u"LINKFLAG";

// 1 when the data live in SQL Server, 0 for the Access data file. Setvanta
// reads it as an integer (not 0 is SQL Server); Safrendo reads it as text
// (only "1" loads the SQL Server login and connects) and as an integer (0
// shows the Access page first).
inline constexpr SettingsKey kLinkSql{kLinkFlagSection, u"LinkSql", kSetvanta,
                                      kSetvanta | kSafrendo};
// 1 when a history database file is used, 0 for the current database.
inline constexpr SettingsKey kLinkDb{kLinkFlagSection, u"LinkDB", kSetvanta, kSetvanta};
// The history database file's full path; written only with LinkDB = 1.
inline constexpr SettingsKey kLinkStr{kLinkFlagSection, u"LinkStr", kSetvanta, kSetvanta};
// 0 for the standalone edition, 1 for the network edition.
inline constexpr SettingsKey kSoftVer{kLinkFlagSection, u"SoftVer", kSetvanta, kSetvanta};

// The SQL Server connection, written only when SQL Server is chosen.
// Safrendo reads the server, login and password only when LinkSql reads "1".
inline constexpr QStringView kDbSetSection = u"QV_DBSET";

// The server's name, as a data source.
inline constexpr SettingsKey kQvSn{kDbSetSection, u"QV_SN", kSetvanta, kSetvanta | kSafrendo};
// The database name: Safrendo always works on its own database and skips it.
inline constexpr SettingsKey kQvDbn{kDbSetSection, u"QV_DBN", kSetvanta, kSetvanta};
// The login name.
inline constexpr SettingsKey kQvUn{kDbSetSection, u"QV_UN", kSetvanta, kSetvanta | kSafrendo};
// The password, enciphered (StoredPassword.h).
inline constexpr SettingsKey kQvPw{kDbSetSection, u"QV_PW", kSetvanta, kSetvanta | kSafrendo};
// How the login is encrypted: "request" (also when missing), "require" or
// "off" (LoginEncryption.h). The Windows tools know no such key and pass it by.
inline constexpr SettingsKey kQvEncrypt{kDbSetSection, u"QV_ENCRYPT", kSetvanta,
                                        kSetvanta | kSafrendo};

// Safrendo's backup folders, saved when a backup or restore uses them and
// when its window closes, and read at its next start and by the nightly run.
inline constexpr QStringView kDbBakSection = u"DBBak";

// The SQL Server backups' folder, a path as the server sees it.
inline constexpr SettingsKey kSqlBakPath{kDbBakSection, u"SQLBakPath", kSafrendo, kSafrendo};
// The Access backups' folder, on this machine.
inline constexpr SettingsKey kAccBakPath{kDbBakSection, u"ACCBakPath", kSafrendo, kSafrendo};

// The second copy of every proven backup, away from this machine. The
// Windows tools know none of these keys and pass them by.
// Where it goes: an absolute folder (a mounted share), "sftp://user@host[:port]/path"
// or "s3://bucket[/prefix]"; empty or absent, no second copy is made.
inline constexpr SettingsKey kSecondCopy{kDbBakSection, u"SecondCopy", kSafrendo, kSafrendo};
// An s3 target's service address ("https://host[:port]") and region.
inline constexpr SettingsKey kSecondCopyEndpoint{kDbBakSection, u"SecondCopyEndpoint", kSafrendo,
                                                 kSafrendo};
inline constexpr SettingsKey kSecondCopyRegion{kDbBakSection, u"SecondCopyRegion", kSafrendo,
                                               kSafrendo};
// An sftp target's private key and known_hosts file; absent, the user's own
// as ssh finds them.
inline constexpr SettingsKey kSecondCopyKey{kDbBakSection, u"SecondCopyKey", kSafrendo, kSafrendo};
inline constexpr SettingsKey kSecondCopyKnownHosts{kDbBakSection, u"SecondCopyKnownHosts",
                                                   kSafrendo, kSafrendo};
// Where this machine sees the SQL Server backups' folder: the server's folder
// ("D:\Backup") and the same folder mounted here ("/mnt/server-backup").
inline constexpr SettingsKey kSqlBakServerFolder{kDbBakSection, u"SQLBakServerFolder", kSafrendo,
                                                 kSafrendo};
inline constexpr SettingsKey kSqlBakLocalFolder{kDbBakSection, u"SQLBakLocalFolder", kSafrendo,
                                                kSafrendo};

// What the updater keeps between runs, and where it asks.
inline constexpr QStringView kUpdateSection = u"UPDATE";

// The update server's date text at the last update run; no tool reads it.
inline constexpr SettingsKey kUpdateDate{kUpdateSection, u"Date", kNovaroll, kNoTool};
// The highest manifest serial accepted, so an older signed manifest is refused.
inline constexpr SettingsKey kUpdateSerial{kUpdateSection, u"Serial", kNovaroll, kNovaroll};
// The update server (UpdateServerSetting.h); absent or empty, the one built
// in. Setvanta writes it (its window, and its --update-host for install.sh);
// the Windows tools know no such key and pass it by.
inline constexpr SettingsKey kUpdateHost{kUpdateSection, u"UpdateHost", kSetvanta,
                                         kSetvanta | kNovaroll};

// All of the above, in the order they stand in the file.
inline constexpr const SettingsKey* kAllSettingsKeys[] = {
    &kLinkSql, &kLinkDb,    &kLinkStr,    &kSoftVer,    &kQvSn,       &kQvDbn,        &kQvUn,
    &kQvPw,    &kQvEncrypt, &kSqlBakPath, &kAccBakPath, &kSecondCopy, &kSecondCopyEndpoint,
    &kSecondCopyRegion, &kSecondCopyKey, &kSecondCopyKnownHosts, &kSqlBakServerFolder,
    &kSqlBakLocalFolder, &kUpdateDate, &kUpdateSerial, &kUpdateHost,
};
