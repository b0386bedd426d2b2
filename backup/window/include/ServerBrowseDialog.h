#pragma once

#include <QDialog>
#include <QString>

#include "ServerFileBrowser.h"
#include "ServerPickerNotice.h"

class QLabel;
class QScrollArea;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;

// Browses the SQL Server's own drives, folders and backup files through the
// server, for the SQL Server page's folder and restore-file pickers. The path
// field always stays open to typing: where the server refuses to list, the
// dialog says so and the typed path is taken. For a restore it also lists the
// server's backup history, newest first, each set marked with what this tool
// knows of it; choosing a row (a click, or Enter on the row the arrow keys
// reached) chooses that file and its backup set.
class ServerBrowseDialog : public QDialog {
    Q_OBJECT
  public:
    enum Mode { ChooseFolder, ChooseBackup };

    ServerBrowseDialog(ServerFileBrowser& browser, Mode mode, const QString& title,
                       const QString& fieldText, QWidget* owner = nullptr);

    // What was chosen once accepted: the path as the server sees it, and for
    // a backup the set picked from the history (0 when none was picked).
    ServerBackupChoice choice() const;

    // Shows the folder (empty: the drives).
    void showFolder(const QString& folder);

    QLineEdit* FPath;
    QListWidget* FEntries;
    QListWidget* FHistory;  // null when choosing a folder
    // Why the server could not be browsed, word-wrapped whole in a
    // scrolling area, so the instruction to type the path is always there.
    QLabel* FNotice;
    QScrollArea* FNoticeArea;
    QPushButton* FUp;
    QPushButton* FOk;

  private:
    void Open(QListWidgetItem* item);
    void PickRecord(QListWidgetItem* item);
    void AddNotice(const QString& what, const ServerRefusal& refusal);

    ServerFileBrowser& FBrowser;
    const Mode FMode;
    QString FFolder;
    QList<PickerTrouble> FTroubles;
    // The history row picked, while the path field still names its file.
    ServerBackupChoice FPicked;
};
