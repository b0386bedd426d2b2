#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QtMath>

#include "ChineseDesktop.h"
#include "FileDialogColumns.h"

// A column is as wide as its widest text in whole pixels rounded up, with the
// item's margin on both sides, and never narrower than it already was.
TEST(FileDialogColumnsTest, AColumnTakesItsWidestTextRoundedUp) {
    const QFontMetricsF metrics(QFont(QString::fromLatin1(kDesignedFontStandIn), 12));
    const QString date = QStringLiteral("2026/12/28 23:59");
    const QString type = QString::fromUtf16(u"纯文本文档");
    const int dateNeeds = qCeil(metrics.horizontalAdvance(date)) + 2 * 3;
    struct Case {
        const char* name;
        QStringList texts;
        int current;
        int expected;
    };
    const Case cases[] = {
        {"narrower than the date", {date}, 40, dateNeeds},
        {"the widest of several", {type, date, QStringLiteral("1")}, 0, dateNeeds},
        {"widened by a person", {date}, dateNeeds + 50, dateNeeds + 50},
        {"no texts", {}, 17, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ColumnWidthFor(c.texts, metrics, 3, c.current), c.expected);
    }
}
