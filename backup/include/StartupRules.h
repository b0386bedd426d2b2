#pragma once

#include <QString>

#include "Outcome.h"
#include "SqlServerLogin.h"

class SettingsReader;

// The decisions start-up makes from MySet.ini, apart from the window so that
// they can be checked on their own.

// The one database this tool works on, whatever QV_DBSET/QV_DBN says.
inline constexpr char16_t kDatabaseName[] = u"QV_Lodvik";

// What start-up reads from MySet.ini, in the order it reads it.
struct StartupSettings {
    // LINKFLAG/LinkSql read as text is exactly "1": load the login, the backup
    // folders, and connect.
    bool loadSqlServer = false;
    // The login start-up keeps for the whole run, handed to every worker;
    // empty unless loadSqlServer.
    SqlServerLogin login;
    // The catalog of the window's own connection: "master" when loadSqlServer.
    QString DBCatalog;
    // Why the stored password gives none (the login then holds an empty
    // one); done unless loadSqlServer and QV_PW cannot be deciphered.
    Outcome storedPassword;
    QString sqlBackupFolder;  // DBBak/SQLBakPath, empty unless loadSqlServer
    // DBBak/ACCBakPath, read when loadSqlServer or the Access page shows first,
    // so the folder the window saved on close comes back in either mode.
    QString accessBackupFolder;
    // LINKFLAG/LinkSql read as a number is 0: show the Access page first.
    bool showAccessPageFirst = true;
};

// The two readings of LinkSql disagree on purpose for texts such as "2" or
// "0x1": only the exact text "1" connects, any non-zero number shows the
// SQL Server page.
bool LinkSqlTextLoadsSqlServer(const QString& linkSqlText);
bool LinkSqlNumberShowsAccessPage(int linkSqlNumber);

StartupSettings ReadStartupSettings(const SettingsReader& settings);

// The start-up statement that finds the server's data file of the database.
QString DataFilePathQuery(const QString& databaseName);

// "database/QV_Lodvik.dat" in the program folder, absolute and normalised.
QString AccessDataFilePath(const QString& programFolder);
