#pragma once

#include <QString>

// What a SQL Server restore shows and asks in its window. Called on the
// restore's worker thread; an implementation hands every
// call to the window's thread and returns once it has been shown (or
// answered) there, so the texts appear in the order the calls were made.
class RestoreView {
  public:
    virtual ~RestoreView() = default;
    // A text for the status pane ("还原进行中... 40%", then the closing text).
    virtual void showStatus(const QString& text) = 0;
    // The database could not be backed up first: true to restore anyway.
    // No answer (the window has gone) means no.
    virtual bool askRestoreAnyway(const QString& question) = 0;
};
