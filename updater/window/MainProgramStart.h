#pragma once

#include <QString>

// Starts the management program at path, as every updater run ends: directly
// when it is executable on this machine, else through the desktop's opener
// (say, Wine for an .exe). The working folder is the updater's. False when
// nothing was started; a missing program is no error the user is told of, as
// a failed start never was.
bool StartMainProgram(const QString& path);
