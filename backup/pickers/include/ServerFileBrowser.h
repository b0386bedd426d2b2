#pragma once

#include <QList>
#include <QString>

// What a picker of the server's folders and backup files asks of the server,
// apart from how it is asked: the window wires it to the database connection,
// a test to the stand-in. Every answer carries the server's refusal where it
// refused (a login without the right to run the procedure) or its silence
// where it did not answer in time, so the picker can say so and still let
// the person type the path.

// Why the server gave no answer: its own words when it refused, or for how
// many seconds it said nothing, or that no connection could be made (words
// then say why), or that the person cancelled the question.
struct ServerRefusal {
    QString words;
    int silentSeconds = 0;
    bool notConnected = false;
    bool cancelled = false;

    bool isEmpty() const {
        return words.isEmpty() && silentSeconds == 0 && !notConnected && !cancelled;
    }
    bool operator==(const ServerRefusal&) const = default;
};

struct ServerEntry {
    enum Kind { Drive, Folder, File };
    QString name;  // as shown
    QString path;  // as the server sees it
    Kind kind = Folder;
};

struct ServerListing {
    QList<ServerEntry> entries;
    ServerRefusal refusal;  // empty when the server answered
};

// One backup of the server's history.
struct ServerBackupRecord {
    QString finishDate;
    QString size;  // bytes, as the server gives them
    QString file;
    int position = 0;
    // What this tool knows of the set from reading it back ("已校验",
    // "校验未通过"); empty when it never read it back.
    QString mark;
};

struct ServerHistory {
    QList<ServerBackupRecord> records;  // newest first
    ServerRefusal refusal;
};

// A backup file as the server sees it and the set chosen in it; position 0
// leaves the set to the restore (the newest of the database). finishDate is
// the set's, as the history gave it, when one was picked there.
struct ServerBackupChoice {
    QString file;
    int position = 0;
    QString finishDate;
};

class ServerFileBrowser {
  public:
    virtual ~ServerFileBrowser() = default;
    // Where browsing starts for the text of the field: its folder when it
    // names one, else the server's default backup folder; empty when neither
    // is known (the drives are shown then). refusal gets why the server did
    // not say.
    virtual QString startFolder(const QString& fieldText, ServerRefusal& refusal) = 0;
    virtual ServerListing drives() = 0;
    // The sub-folders of folder, and its backup files when withFiles.
    virtual ServerListing folder(const QString& folder, bool withFiles) = 0;
    // The folder above; empty at a drive's root (the drives are above it).
    virtual QString parentOf(const QString& folder) = 0;
    virtual ServerHistory history() = 0;
};
