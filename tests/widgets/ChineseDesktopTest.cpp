#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QRegularExpression>

#include "ChineseDesktop.h"

TEST(ChineseDesktopTest, TheDesignedFontNamesDrawInTheStandIn) {
    SubstituteDesignedFont();
    for (const QString& designed : {QString::fromUtf8("宋体"), QStringLiteral("SimSun")}) {
        QFont font(designed);
        font.setPixelSize(12);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kDesignedFontStandIn))
            << designed.toStdString();
    }
}

TEST(ChineseDesktopTest, QtsOwnDialogsSpeakChinese) {
    ASSERT_TRUE(LoadQtChineseTranslation(*qApp));
    for (const char* text : {"Look in:", "Files of type:", "&Open"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", text);
        EXPECT_NE(shown, QString::fromLatin1(text)) << text;
        EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << shown.toStdString();
    }
}
