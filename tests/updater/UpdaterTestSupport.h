#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include "PatternBytes.h"

// What the updater tests share: a stand-in for the main program, the update
// server's folder layout, and a look at a program folder's files.

// "update/QV_Lodvik/" + name below an nginx root.
QString ServedPath(const QString& name);

// An executable "QV_Lodvik.exe" in programFolder that, when started, writes
// its working folder into MainProgramMarker(programFolder).
void WriteMainProgramStandIn(const QString& programFolder);
QString MainProgramMarker(const QString& programFolder);

// Polls for a file to appear, at most boundMs.
bool WaitForFile(const QString& path, int boundMs);

// Every file below folder with its bytes, keyed by its path relative to folder;
// paths that begin with one of the excluded prefixes are left out.
QMap<QString, QByteArray> FilesBelow(const QString& folder,
                                     const QStringList& excludedPrefixes = {});

// Request lines of an nginx request log that name the given file.
QStringList RequestsFor(const QStringList& log, const QString& name);
