#pragma once

#include <QString>

// The whole program: application, window, message loop. updateHost is
// host[:port] of the update server, or its base address with a scheme
// (https://host[:port]); publicKeys the publisher's keys as the build setting
// gives them (empty: unsigned manifests); the program folder is the
// executable's. caBundle names certificates to trust instead of the system's
// store; the shipped program never gives one, only the test build does.
int RunNovaroll(int& argc, char** argv, const QString& updateHost, const QString& publicKeys,
                const QString& caBundle = {});
