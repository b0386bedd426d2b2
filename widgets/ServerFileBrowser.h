#pragma once

#include <QList>
#include <QString>

// What a picker of the server's folders and backup files asks of the server,
// apart from how it is asked: the window wires it to the database connection,
// a test to the stand-in. Every answer carries the server's refusal where it
// refused (a login without the right to run the procedure), so the picker can
// say so and still let the person type the path.

struct ServerEntry {
    enum Kind { Drive, Folder, File };
    QString name;  // as shown
    QString path;  // as the server sees it
    Kind kind = Folder;
};

struct ServerListing {
    QList<ServerEntry> entries;
    QString refusal;  // empty when the server answered
};

// One backup of the server's history.
struct ServerBackupRecord {
    QString finishDate;
    QString size;  // bytes, as the server gives them
    QString file;
    int position = 0;
};

struct ServerHistory {
    QList<ServerBackupRecord> records;  // newest first
    QString refusal;
};

// A backup file as the server sees it and the set chosen in it; position 0
// leaves the set to the restore (the newest of the database).
struct ServerBackupChoice {
    QString file;
    int position = 0;
};

class ServerFileBrowser {
  public:
    virtual ~ServerFileBrowser() = default;
    // Where browsing starts for the text of the field: its folder when it
    // names one, else the server's default backup folder; empty when neither
    // is known (the drives are shown then). refusal gets the server's words
    // when it refused to say.
    virtual QString startFolder(const QString& fieldText, QString& refusal) = 0;
    virtual ServerListing drives() = 0;
    // The sub-folders of folder, and its backup files when withFiles.
    virtual ServerListing folder(const QString& folder, bool withFiles) = 0;
    // The folder above; empty at a drive's root (the drives are above it).
    virtual QString parentOf(const QString& folder) = 0;
    virtual ServerHistory history() = 0;
};
