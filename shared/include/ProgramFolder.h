#pragma once

#include <QString>

// The folder of the running executable, ending in "/". Every file the tools
// use lies in it or below it.
QString programFolder();
