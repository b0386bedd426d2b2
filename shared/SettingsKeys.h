#pragma once

#include <QString>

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
    QString section;
    QString key;
    unsigned writtenBy;  // SettingsTool bits
    unsigned readBy;     // SettingsTool bits
};

// 1 when the management data live in SQL Server, 0 for the Access data file.
// Setvanta reads it as an integer (not 0 is SQL Server); Safrendo reads it as
// text (only "1" loads the SQL Server login and connects) and as an integer
// (0 shows the Access page first).
inline const SettingsKey kLinkSql{QStringLiteral("LINKFLAG"), QStringLiteral("LinkSql"), kSetvanta,
                                  kSetvanta | kSafrendo};
// 1 when a history database file is used, 0 for the current database.
inline const SettingsKey kLinkDb{QStringLiteral("LINKFLAG"), QStringLiteral("LinkDB"), kSetvanta,
                                 kSetvanta};
// The history database file's full path; written only with LinkDB = 1.
inline const SettingsKey kLinkStr{QStringLiteral("LINKFLAG"), QStringLiteral("LinkStr"), kSetvanta,
                                  kSetvanta};
// 0 for the standalone edition, 1 for the network edition.
inline const SettingsKey kSoftVer{QStringLiteral("LINKFLAG"), QStringLiteral("SoftVer"), kSetvanta,
                                  kSetvanta};

// The SQL Server connection, written only when SQL Server is chosen. Safrendo
// reads the server, login and password only when LinkSql reads "1".
inline const SettingsKey kQvSn{QStringLiteral("QV_DBSET"), QStringLiteral("QV_SN"), kSetvanta,
                               kSetvanta | kSafrendo};
// The database name: Safrendo always works on its own database and skips it.
inline const SettingsKey kQvDbn{QStringLiteral("QV_DBSET"), QStringLiteral("QV_DBN"), kSetvanta,
                                kSetvanta};
inline const SettingsKey kQvUn{QStringLiteral("QV_DBSET"), QStringLiteral("QV_UN"), kSetvanta,
                               kSetvanta | kSafrendo};
// The password enciphered (StoredPassword.h).
inline const SettingsKey kQvPw{QStringLiteral("QV_DBSET"), QStringLiteral("QV_PW"), kSetvanta,
                               kSetvanta | kSafrendo};

// Safrendo's backup folders, saved when its window closes and read at its
// next start: the SQL Server one is a path as the server sees it.
inline const SettingsKey kSqlBakPath{QStringLiteral("DBBak"), QStringLiteral("SQLBakPath"),
                                     kSafrendo, kSafrendo};
inline const SettingsKey kAccBakPath{QStringLiteral("DBBak"), QStringLiteral("ACCBakPath"),
                                     kSafrendo, kSafrendo};

// The update server's date text at the last update run; no tool reads it.
inline const SettingsKey kUpdateDate{QStringLiteral("UPDATE"), QStringLiteral("Date"), kNovaroll,
                                     kNoTool};
// The highest manifest serial accepted, so an older signed manifest is refused.
inline const SettingsKey kUpdateSerial{QStringLiteral("UPDATE"), QStringLiteral("Serial"),
                                       kNovaroll, kNovaroll};

// All of the above, in the order they stand in the file.
inline const SettingsKey* const kAllSettingsKeys[] = {
    &kLinkSql, &kLinkDb, &kLinkStr,    &kSoftVer,    &kQvSn,       &kQvDbn,
    &kQvUn,    &kQvPw,   &kSqlBakPath, &kAccBakPath, &kUpdateDate, &kUpdateSerial,
};
