#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include "SafrendoDialogs.h"

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A list of rows with columns to pick one from, with the keyboard (the arrow
// keys move, Enter picks) or the mouse (a double click picks), and beside it
// one other way to choose (a file picker, say) for what the list does not hold.
// Every column is as wide as its longest text, so a date is never cut.
class ListPickDialog : public QDialog {
    Q_OBJECT
  public:
    ListPickDialog(const QString& title, const QStringList& headers, const QList<ListRow>& rows,
                   const QString& otherWay, QWidget* owner = nullptr);

    // What came of it once closed.
    ListAnswer answer() const { return FAnswer; }

    QTreeWidget* FRows;
    QPushButton* FOk;
    QPushButton* FOtherWay;
    QPushButton* FCancel;

  private:
    void Pick(QTreeWidgetItem* item);

    ListAnswer FAnswer;
};
