/*
 * Shows rows in a single-selection list with columns and returns the hidden value of the row
 * picked. The otherWay button returns OtherWay instead, and Cancel rejects the dialog.
 */
#include "ListPickDialog.h"

#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>

#include "DesignedControls.h"

namespace {
constexpr int kListWidth = 640;
constexpr int kHeight = 300;
}  // namespace

ListPickDialog::ListPickDialog(const QString& title, const QStringList& headers,
                               const QList<ListRow>& rows, const QString& otherWay, QWidget* owner)
    : QDialog(owner) {
    setObjectName(QStringLiteral("ListPickDialog"));
    SetUpDesignedWindow(this, title, kListWidth, kHeight);
    // The list keeps 8-pixel margins and leaves 50 pixels below it for the buttons.
    FRows = Place(new QTreeWidget(this), "FRows", 8, 8, kListWidth - 16, kHeight - 50);
    FRows->setRootIsDecorated(false);
    FRows->setUniformRowHeights(true);
    FRows->setAllColumnsShowFocus(true);
    FRows->setSelectionMode(QAbstractItemView::SingleSelection);
    FRows->setHeaderLabels(headers);
    for (const ListRow& row : rows) {
        auto* item = new QTreeWidgetItem(FRows, row.cells);
        // Each row's value is kept in column 0's user data, and Pick reads it back from there.
        item->setData(0, Qt::UserRole, row.value);
    }
    for (int column = 0; column < headers.size(); ++column) FRows->resizeColumnToContents(column);
    // The first row is made current, so OK or Enter picks without a click.
    if (FRows->topLevelItemCount() > 0) FRows->setCurrentItem(FRows->topLevelItem(0));

    // The buttons' top: 300 - 33 = 267.
    const int top = kHeight - 33;
    FOtherWay = PictureButton(this, "FOtherWay", u"", QStyle::SP_DirOpenIcon, 8, top, 120);
    FOtherWay->setText(otherWay);
    FOk = PictureButton(this, "FOk", u"确定", QStyle::SP_DialogOkButton, kListWidth - 168, top, 76);
    FCancel = PictureButton(this, "FCancel", u"取消", QStyle::SP_DialogCancelButton,
                            kListWidth - 84, top, 76);
    FOk->setDefault(true);
    FRows->setFocus();

    // A double click, or Enter on the row the arrow keys moved to.
    connect(FRows, &QTreeWidget::itemActivated, this, &ListPickDialog::Pick);
    connect(FOk, &QPushButton::clicked, this, [this] { Pick(FRows->currentItem()); });
    connect(FOtherWay, &QPushButton::clicked, this, [this] {
        FAnswer = {ListAnswer::OtherWay, {}};
        accept();
    });
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
}

// With no current row (an empty list), OK does nothing and the dialog stays open.
void ListPickDialog::Pick(QTreeWidgetItem* item) {
    if (!item) return;
    FAnswer = {ListAnswer::Picked, item->data(0, Qt::UserRole).toString()};
    accept();
}
