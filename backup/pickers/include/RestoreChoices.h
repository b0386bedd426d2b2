#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "BackupCatalogue.h"

// What the restore pickers offer from the backup catalogue, apart from any
// window: the Access backups a restore can start from, and what the tool
// knows of each set in the SQL Server's history.

// The catalogue's rows, newest first; none when the program folder has no
// catalogue yet (looking makes none), the catalogue's failure when it cannot
// be read.
Result<QList<CatalogueEntry>> CatalogueRows(const QString& programFolder);

// One Access backup the restore picker lists.
struct AccessRestoreChoice {
    QString path;
    QString finished;  // full date and time: "2026-12-13 02:30:15"
    QString size;      // SizeText
    QString proof;     // ProofText
    QString runner;    // RunnerText
    QString notes;     // the notes, and why it is not proven

    // The texts of the picker's columns, in the order of AccessRestoreChoiceHeaders.
    QStringList cells() const;
};

// The picker's column headers.
QStringList AccessRestoreChoiceHeaders();

// The catalogue's Access backups that can still be restored here, newest
// first (the catalogue's order): not marked gone and with the file still on
// this machine. A run that made no file is not offered.
QList<AccessRestoreChoice> AccessRestoreChoices(const QList<CatalogueEntry>& entries);

// What the catalogue says of set position of the server's file path:
// ProofText of its newest SQL Server row when that row was proven or refused
// ("已校验", "校验未通过"), else empty. The path is compared exactly, as the
// server wrote it.
QString HistoryMark(const QList<CatalogueEntry>& entries, const QString& path, int position);
