#pragma once

#include <QDateTime>
#include <QStringList>
#include <QTextStream>

// The publisher's command line:
//
//   novaroll-publish keygen DIR
//   novaroll-publish sign RELEASE_DIR --key KEY [--serial N] [--expires DAYS] [--out DIR]
//
// keygen writes a key pair into DIR. sign lays RELEASE_DIR (the program
// folder as it should be after the update) out flat in the output folder
// (RELEASE_DIR-published unless --out names one) with the server's pages of
// ManifestFormat.h (the manifest, its signature and the date text): the
// folder's contents go as they are under the update server's folder on any
// static web server.
// The serial is the current time in seconds unless given, so each publishing
// is higher than the one before; the manifest expires after DAYS days (30
// unless given).

inline constexpr int kDefaultExpiryDays = 30;

// Runs one command; arguments leave out the program's name. Returns the exit
// status: 0 done, 1 failed (err says why), 2 not understood (err shows usage).
int RunPublishCommand(const QStringList& arguments, QTextStream& out, QTextStream& err,
                      const QDateTime& now = QDateTime::currentDateTime());
