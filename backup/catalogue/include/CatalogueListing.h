#pragma once

#include <QString>
#include <QTextStream>

#include "BackupCatalogue.h"

// The catalogue as people read it: "Safrendo --list", the start status of the
// window and the failure notice of a nightly run.

// "2026-12-13 02:30:05": a catalogue time, to the second, in local time.
QString CatalogueTimeText(const QDateTime& time);

// One line of "--list", fields separated by tabs: time, mode and who made it,
// the file (with its set when not the first), size, proof (with the reason
// when not proven), notes and what became of it.
QString CatalogueLine(const CatalogueEntry& entry);

// A second copy's line, under its backup's: time, "第二份", where it is,
// size, proof (with the reason when not proven) and what became of it.
QString SecondCopyLine(const SecondCopyEntry& copy);

// "Safrendo --list": every row of the catalogue of programFolder, newest
// first, one CatalogueLine each on out, each followed by the SecondCopyLine
// of its second copies. Returns 0, or 1 with the reason on
// err when the catalogue cannot be read. A folder without a catalogue has
// no backups yet, which err says (out stays empty).
int PrintCatalogue(const QString& programFolder, QTextStream& out, QTextStream& err);

// What the window's status pane shows at start for the newest nightly run
// when it did not end in a proven backup: "上次定时备份（<time>）失败：<reason>
// （<file>）", or, when the backup was proven and its second copy failed,
// "上次定时备份（<time>）的第二份失败：<reason>". Empty when that run was
// proven (and its second copy, where one was made), when no nightly run has
// been recorded, or when there is no catalogue yet; the catalogue's own
// failure when it cannot be read.
QString LastNightlyBackupStatus(const QString& programFolder);
