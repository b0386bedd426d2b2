#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "ServerFileBrowser.h"
#include "WindowDialogs.h"

// One row of a list a person picks from: the texts of its columns, and what
// picking it gives.
struct ListRow {
    QStringList cells;
    QString value;
};

// What came of such a list: the picked row's value, the other way offered
// beside the list, or nothing.
struct ListAnswer {
    enum Kind { Cancelled, Picked, OtherWay };
    Kind kind = Cancelled;
    QString value;
};

// Every dialog Safrendo's window waits on: those every window has, and the
// pickers only this one shows, which run the real dialogs unless a test
// answers them from its script.
class SafrendoDialogs : public WindowDialogs {
  public:
    // A folder on the SQL Server's machine, browsed through the server
    // (ServerBrowseDialog), or nothing when cancelled. fieldText is what the
    // field holds now.
    virtual std::optional<QString> chooseServerFolder(QWidget* owner, const QString& title,
                                                      const QString& fieldText,
                                                      ServerFileBrowser& browser);
    // A backup file on the SQL Server's machine and the set in it.
    virtual std::optional<ServerBackupChoice> chooseServerBackup(QWidget* owner,
                                                                 const QString& title,
                                                                 const QString& fieldText,
                                                                 ServerFileBrowser& browser);
    // A row of a list with columns (ListPickDialog), or the button named
    // otherWay beside it.
    virtual ListAnswer chooseFromList(QWidget* owner, const QString& title,
                                      const QStringList& headers, const QList<ListRow>& rows,
                                      const QString& otherWay);
};

// The desktop's own dialogs (DesktopDialogs) with Safrendo's pickers.
class DesktopSafrendoDialogs : public SafrendoDialogs {
  public:
    std::optional<QString> chooseFolder(QWidget* owner, const QString& title,
                                        const QString& startFolder) override {
        return FDesktop.chooseFolder(owner, title, startFolder);
    }
    std::optional<QString> chooseFile(QWidget* owner, const QString& filter,
                                      const QString& lastFile) override {
        return FDesktop.chooseFile(owner, filter, lastFile);
    }
    void showMessage(QWidget* owner, const ShownMessage& message) override {
        FDesktop.showMessage(owner, message);
    }
    bool confirm(QWidget* owner, const QString& question, bool defaultYes) override {
        return FDesktop.confirm(owner, question, defaultYes);
    }
    void showFullText(QWidget* owner, const QString& text) override {
        FDesktop.showFullText(owner, text);
    }

  private:
    DesktopDialogs FDesktop;
};
