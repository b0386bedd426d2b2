#pragma once

#include <QString>
#include <QStringList>

class QFileDialog;
class QFontMetricsF;

// Qt's own file dialog sizes its detail columns for English texts ("10/29/81
// 02:02PM", "128.88 GB", "mp3Folder"); the Chinese dates, sizes and type
// names in the tools' font are wider and were cut ("2026/1... 15:52",
// "300...KiB", "纯...档"). These rules size the columns by the texts they
// hold instead.

// The widest texts the size and date columns can show in the system locale,
// which the dialog writes them in: a date and time with two-digit month, day
// and hour, sizes just below each unit's next one.
QStringList WidestDateTexts();
QStringList WidestSizeTexts();

// The width that shows every one of texts whole in a column whose items are
// drawn with metrics and textMargin pixels on either side; never below
// current, so a column a person widened stays as wide.
int ColumnWidthFor(const QStringList& texts, const QFontMetricsF& metrics, int textMargin,
                   int current);

// Widens the dialog's detail columns (size, type, date) to the widest texts
// they can hold, and again to each text listed later; once shown, the dialog
// grows by as much as its columns reach past the list's edge, within the
// screen. A native dialog of the desktop has no such columns and is left
// alone.
void FitFileDialogColumns(QFileDialog& dialog);
