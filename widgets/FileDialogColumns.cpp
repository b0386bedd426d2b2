#include "FileDialogColumns.h"

#include <QAbstractItemModel>
#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <QtMath>
#include <algorithm>

namespace {

// The dialog's detail columns after the name, as QFileSystemModel numbers them.
constexpr int kSizeColumn = 1;
constexpr int kTypeColumn = 2;
constexpr int kDateColumn = 3;

// The margin an item view leaves on either side of a cell's text.
int TextMargin(const QTreeView& view) {
    return view.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &view) + 1;
}

// The texts of a column in rows first to last below parent.
QStringList TextsOfRows(const QAbstractItemModel& model, const QModelIndex& parent, int first,
                        int last, int column) {
    QStringList texts;
    for (int row = first; row <= last; ++row)
        texts << model.index(row, column, parent).data().toString();
    return texts;
}

}  // namespace

QStringList WidestDateTexts() {
    const QLocale locale = QLocale::system();
    QStringList texts;
    for (const QTime time : {QTime(23, 59), QTime(12, 59)})
        texts << locale.toString(QDateTime(QDate(2026, 12, 28), time), QLocale::ShortFormat);
    return texts;
}

QStringList WidestSizeTexts() {
    const QLocale locale = QLocale::system();
    QStringList texts;
    for (qint64 unit = 1; unit <= (qint64(1) << 40); unit <<= 10)
        texts << locale.formattedDataSize(unit * 1023 + unit / 100 * 99);
    return texts;
}

int ColumnWidthFor(const QStringList& texts, const QFontMetricsF& metrics, int textMargin,
                   int current) {
    int width = current;
    // Rounded up: a text drawn a fraction wider than its cell is elided.
    for (const QString& text : texts)
        width = std::max(width, qCeil(metrics.horizontalAdvance(text)) + 2 * textMargin);
    return width;
}

namespace {

// Widens a shown dialog by what its columns reach past the list's visible
// part, within the screen, so no column hides behind the list's edge.
void GrowToColumns(QFileDialog& dialog, const QTreeView& view) {
    const int overflow = view.header()->length() - view.viewport()->width();
    if (overflow <= 0 || !dialog.isVisible()) return;
    int width = dialog.width() + overflow;
    if (const QScreen* screen = dialog.screen())
        width = std::min(width, screen->availableGeometry().width());
    if (width > dialog.width()) dialog.resize(width, dialog.height());
}

// Grows the dialog once it is shown and laid out, when the widths are known.
class GrowWhenShown : public QObject {
  public:
    GrowWhenShown(QFileDialog& dialog, QTreeView& view)
        : QObject(&dialog), FDialog(dialog), FView(view) {
        dialog.installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &FDialog && event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                this, [this] { GrowToColumns(FDialog, FView); }, Qt::QueuedConnection);
        return false;
    }

  private:
    QFileDialog& FDialog;
    QTreeView& FView;
};

}  // namespace

void FitFileDialogColumns(QFileDialog& dialog) {
    auto* view = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!view || !view->model()) return;
    QHeaderView* header = view->header();
    QAbstractItemModel* model = view->model();

    const auto fit = [view, header](int column, const QStringList& texts) {
        header->resizeSection(column,
                              ColumnWidthFor(texts, QFontMetricsF(view->font()), TextMargin(*view),
                                             header->sectionSize(column)));
    };
    for (int column : {kSizeColumn, kTypeColumn, kDateColumn})
        fit(column, {model->headerData(column, Qt::Horizontal).toString()});
    fit(kSizeColumn, WidestSizeTexts());
    fit(kDateColumn, WidestDateTexts());
    new GrowWhenShown(dialog, *view);

    // The type names, and a size or date wider than foreseen, come with the
    // files listed, which the model reads in the background as the person
    // moves between folders: only those rows are measured.
    const auto fitRows = [&dialog, view, model, fit](const QModelIndex& parent, int first,
                                                     int last) {
        for (int column : {kSizeColumn, kTypeColumn, kDateColumn})
            fit(column, TextsOfRows(*model, parent, first, last, column));
        GrowToColumns(dialog, *view);
    };
    QObject::connect(model, &QAbstractItemModel::rowsInserted, view, fitRows);
    QObject::connect(model, &QAbstractItemModel::dataChanged, view,
                     [fitRows](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                         fitRows(topLeft.parent(), topLeft.row(), bottomRight.row());
                     });
}
