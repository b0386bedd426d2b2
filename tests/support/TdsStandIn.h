#pragma once

#include <QChar>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <optional>

// One file of a database as a backup records it and RESTORE FILELISTONLY
// lists it: logical name, physical name as the server sees it, type "D" or "L".
struct TdsDatabaseFile {
    QString logicalName;
    QString physicalName;
    QString type = QStringLiteral("D");
};

// The project's SQL Server stand-in (tests/support/tds_stand_in.py) on a free
// loopback port, started by the test and stopped with it. It speaks TDS to
// the real FreeTDS ODBC driver: it checks the login, answers the sysdatabases
// query, and carries out BACKUP DATABASE, RESTORE FILELISTONLY and RESTORE
// DATABASE on real files, answering errors with SQL Server's numbers and
// texts. Everything it receives is recorded in order.
//
// Server paths: "X:\dir\f" lies under the folder mapped to drive X
// (mapDrive), a "\\srv\share\f" path is a file named by that whole text in
// the UNC root (setUncRoot), and a POSIX path is used as it is or lies under
// the POSIX root (setPosixRoot). A file holds backup sets: a BACKUP without
// INIT appends one, and each is a row of the server's backup history.
class TdsStandIn {
  public:
    struct Options {
        QString user = QStringLiteral("sa");
        QString password = QStringLiteral("Secret-1");
        QString database = QStringLiteral("QV_Lodvik");
        // false: sysdatabases has no row for the database and logins to it fail.
        bool databasePresent = true;
        // What a backup records; empty keeps the stand-in's default pair
        // QV_Lodvik_Data (C:\MSSQL\Data\QV_Lodvik_Data.MDF) and QV_Lodvik_Log.
        QList<TdsDatabaseFile> databaseFiles;
        // Pause between the backup's progress messages, in milliseconds.
        int progressStepMs = 20;
        // Give each progress result a row count of 0. FreeTDS skips results
        // without one and reads the whole backup within the first call; with a
        // count it hands over each result on its own, as other drivers do, so a
        // client that stops reading early can be shown.
        bool countProgressResults = false;
        // The collation the server reports: "Latin1_General_CI_AS" or
        // "Chinese_PRC_CI_AS". A '...' literal goes through its code page (a
        // character it lacks becomes "?"), an N'...' literal stays as sent.
        QString collation = QStringLiteral("Latin1_General_CI_AS");
        // What SERVERPROPERTY('ProductVersion') answers: "8.00.2039" is 2000,
        // which refuses WITH CHECKSUM; "9.00.5000" or later accepts it.
        QString productVersion = QStringLiteral("8.00.2039");
        // PRELOGIN's encryption: "notSupported" (no TLS at all), "off" (TLS
        // for the login alone), "on" or "required" (TLS for the whole
        // session), with the certificate and key (PEM files) it presents.
        QString encryption = QStringLiteral("notSupported");
        QString certificate;
        QString key;
        // The loopback port to listen on; 0 takes a free one. A second
        // stand-in on the port of one that stopped answers at its address.
        quint16 port = 0;
    };

    TdsStandIn();
    explicit TdsStandIn(Options options);
    ~TdsStandIn();
    TdsStandIn(const TdsStandIn&) = delete;
    TdsStandIn& operator=(const TdsStandIn&) = delete;

    bool isRunning() const { return FPort != 0; }
    quint16 port() const { return FPort; }
    // "127.0.0.1,<port>": the data source a client connects to.
    QString dataSource() const;
    QString user() const { return FOptions.user; }
    QString password() const { return FOptions.password; }
    QString database() const { return FOptions.database; }

    // The settings below take effect from the next statement on, also on
    // connections already open.
    void setDatabasePresent(bool present);
    void mapDrive(QChar letter, const QString& localFolder);
    void setUncRoot(const QString& localFolder);
    // A statement matching the regular expression (case-insensitive) is held
    // back this long before it is answered; a cancel meanwhile ends it.
    void delayStatements(const QString& pattern, int milliseconds);
    // A statement matching the regular expression is never answered, and
    // nothing after it on that connection, not even a cancel: a hung server.
    void silenceStatements(const QString& pattern);
    // A backup's connection is closed without a word once this percentage has
    // gone out, as when the network goes away.
    void dropBackupAfterPercent(int percent);
    // A statement matching the regular expression is answered with this error.
    void failStatements(const QString& pattern, int number, const QString& message,
                        int severity = 16);
    // A backup fails once it has reported this percentage, with this error
    // and then 3013 "BACKUP DATABASE is terminating abnormally.".
    void failBackupAfterPercent(int percent, int number, const QString& message);
    void setProgressStepMs(int milliseconds);
    void setCountProgressResults(bool counted);
    void setProductVersion(const QString& version);
    // How every backup file is spoilt right after the server wrote it:
    // "media" breaks its structure, so any read fails; "pages" leaves the
    // structure whole, so only a WITH CHECKSUM verify finds it; empty: none.
    void damageWrittenBackups(const QString& how);
    // POSIX server paths ("/var/opt/mssql/backup") lie under this folder
    // instead of being used as they are: with drives and UNC root mapped too,
    // no path the server names is one this machine sees.
    void setPosixRoot(const QString& localFolder);
    // A backup sends this much progress and then nothing more, not even the
    // answer to a cancel: a server that hangs in the middle of its work.
    void silenceBackupAfterPercent(int percent);
    // Refuses, with 229 as for a login without the right, each named one of
    // "xp_fixeddrives", "xp_dirtree", "xp_instance_regread", "backupset"
    // (msdb's history) and "xp_delete_file".
    void refuseProcedures(const QStringList& names);
    // The instance's default backup folder, as the server sees it.
    void setDefaultBackupPath(const QString& serverPath);

    // Every statement received, in order, exactly as sent (all connections).
    QStringList statements() const;
    // Statements that did not come as a plain SQL batch but inside a procedure
    // call (sp_prepexec, sp_executesql, sp_cursoropen: prepared statements and
    // server cursors), in order.
    QStringList statementsSentAsCalls() const;
    // Statements containing the text (case-insensitive), in order.
    QStringList statementsContaining(const QString& text) const;
    // "user@database" of every login attempt, in order.
    QStringList logins() const;
    // What came with each LOGIN7, in order: whether it arrived inside TLS,
    // and the password in it.
    struct ReceivedLogin {
        bool insideTls = false;
        QString password;
    };
    QList<ReceivedLogin> receivedLogins() const;
    // The TLS version of every handshake completed ("TLSv1.2"), in order.
    QStringList tlsHandshakes() const;

    // Where a server path lies on this machine under the current mapping;
    // empty when it is not mapped.
    QString localPath(const QString& serverPath) const;
    // Writes a backup file in the stand-in's format, as BACKUP DATABASE does.
    static void writeBackupFile(const QString& localPath, const QString& database,
                                const QList<TdsDatabaseFile>& files);

  private:
    void writeConfig() const;
    QList<QByteArray> logLines() const;

    Options FOptions;
    QMap<QChar, QString> FDrives;
    QString FUncRoot;
    struct Delay {
        QString pattern;
        int milliseconds;
    };
    struct Failure {
        QString pattern;
        int number;
        QString message;
        int severity;
    };
    QList<Delay> FDelays;
    QList<Failure> FFailures;
    std::optional<Failure> FBackupFailure;
    QStringList FSilences;
    std::optional<int> FDropBackupAfterPercent;
    QString FBackupDamage;
    QString FPosixRoot;
    std::optional<int> FSilenceBackupAfterPercent;
    QStringList FRefused;
    QString FDefaultBackupPath;
    QTemporaryDir FFolder;
    QProcess FProcess;
    quint16 FPort = 0;
};
