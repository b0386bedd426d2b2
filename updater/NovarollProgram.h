#pragma once

#include <QString>

// The whole program: application, window, message loop. updateHost is
// host[:port] of the update server; publicKeys the publisher's keys as the
// build setting gives them (empty: unsigned manifests); the program folder is
// the executable's.
int RunNovaroll(int& argc, char** argv, const QString& updateHost, const QString& publicKeys);
