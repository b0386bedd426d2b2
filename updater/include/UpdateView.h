#pragma once

#include <QString>

#include "DownloadProgress.h"

// What the update run shows and asks of its window. Called on the worker; an
// implementation hands every call to the window's thread without waiting, in
// the order the calls were made.
class UpdateView : public DownloadProgress {
  public:
    // Opens the main program the way the desktop would, with the updater's
    // working folder.
    virtual void startMainProgram(const QString& path) = 0;
    // The run is over: the window ends the program.
    virtual void postUpdateDone() = 0;
};
