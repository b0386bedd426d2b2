#pragma once

// A program folder with its own copy of the built Safrendo, run as a timer or
// cron would, for the tests of the nightly backup.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>

#include "Gb18030.h"
#include "StoredPassword.h"
#include "TdsStandIn.h"
#include "TempFolder.h"

struct RunResult {
    int exitCode = -1;
    QString out;
    QString err;
};

// A program folder with its own copy of Safrendo (the tool finds MySet.ini
// and database/ beside its executable), run as a timer or cron would: no
// display, no platform chosen.
struct ProgramFolder {
    TempFolder program;
    TempFolder backups;

    ProgramFolder() {
        const QString tool = program.file("Safrendo");
        EXPECT_TRUE(QFile::copy(QStringLiteral(SAFRENDO_PROGRAM), tool));
        QFile(tool).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir().mkpath(program.file("log"));
        program.write("log/backup.log", {});
    }

    void saveAccessSettings(const QString& folder) const {
        program.write("MySet.ini", "[LINKFLAG]\r\nLinkSql=0\r\n[DBBak]\r\nACCBakPath=" +
                                       folder.toUtf8() + "\r\n");
    }

    // extraLogin: more QV_DBSET lines, such as "QV_ENCRYPT=require\r\n".
    void saveSqlServerSettings(const TdsStandIn& server, const QString& folder,
                               const QByteArray& extraLogin = {}) const {
        program.write(
            "MySet.ini",
            "[LINKFLAG]\r\nLinkSql=1\r\n[QV_DBSET]\r\nQV_SN=" + server.dataSource().toUtf8() +
                "\r\nQV_UN=" + server.user().toUtf8() +
                "\r\nQV_PW=" + EncryptPasswordForStorage(server.password()).toUtf8() + "\r\n" +
                extraLogin + "[DBBak]\r\nSQLBakPath=" + toGb18030(folder) + "\r\n");
    }

    // Runs the tool with the clock set to fakeNow ("2026-01-05 02:00:00"), or
    // with the machine's own clock when fakeNow is empty.
    RunResult run(const QStringList& arguments, const QString& fakeNow) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        // The clock stands still at fakeNow, so the stamp is known whatever
        // the machine's load. Files keep their real times: were they faked to
        // that same instant, every data file would look written just now,
        // as the backup copied it.
        environment.insert(QStringLiteral("NO_FAKE_STAT"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        if (fakeNow.isEmpty())
            process.start(program.file("Safrendo"), arguments);
        else
            process.start(QStringLiteral("faketime"),
                          QStringList{"-f", fakeNow, program.file("Safrendo")} + arguments);
        RunResult result;
        if (!process.waitForFinished(60000)) {
            process.kill();
            process.waitForFinished();
            return result;
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // Starts the tool with the real clock and extra environment; the caller
    // waits for it.
    void start(QProcess& process, const QStringList& arguments,
               const QMap<QString, QString>& extra) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(QString::fromLatin1(name));
        for (auto it = extra.begin(); it != extra.end(); ++it)
            environment.insert(it.key(), it.value());
        process.setProcessEnvironment(environment);
        process.start(program.file("Safrendo"), arguments);
    }

    // Sorted by code point, whatever the locale.
    QStringList backupFolderEntries() const {
        QStringList entries =
            QDir(backups.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Unsorted);
        entries.sort();
        return entries;
    }
    int logLines() const { return program.read("log/backup.log").count("\r\n"); }
    QStringList logLinesHolding(const QString& text) const {
        QStringList found;
        for (const QString& line : fromGb18030(program.read("log/backup.log")).split("\r\n"))
            if (line.contains(text)) found << line;
        return found;
    }
};
