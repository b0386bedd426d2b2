#pragma once

#include <QString>

// The whole program: application, window, message loop. builtInHost is the
// update server built in (UpdateServerSetting.h), asked unless the program
// folder's MySet.ini names another; publicKeys the publisher's keys as the
// build setting gives them (empty: unsigned manifests); the program folder is
// the executable's. caBundle names certificates to trust instead of the
// system's store; the shipped program never gives one, only the test build
// does.
int RunNovaroll(int& argc, char** argv, const QString& builtInHost, const QString& publicKeys,
                const QString& caBundle = {});
