#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "ChineseDesktop.h"

TEST(ChineseDesktopTest, TheDesignedFontNamesDrawInTheStandIn) {
    SubstituteDesignedFont();
    // Both the Chinese name and its Latin form are checked.
    for (const QString& designed : {QString::fromUtf8("宋体"), QStringLiteral("SimSun")}) {
        QFont font(designed);
        font.setPixelSize(12);
        // QFontInfo reports the family the font really resolved to, not the one requested.
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(kDesignedFontStandIn))
            << designed.toStdString();
    }
}

TEST(ChineseDesktopTest, QtsOwnDialogsSpeakChinese) {
    const Outcome loaded = LoadQtChineseTranslation(*qApp);
    ASSERT_TRUE(loaded.ok()) << loaded.reason().toStdString();
    for (const char* text : {"Look in:", "Files of type:", "&Open"}) {
        const QString shown = QCoreApplication::translate("QFileDialog", text);
        // A differing text alone could be any fallback, so the next check also requires Han
        // characters in it.
        EXPECT_NE(shown, QString::fromLatin1(text)) << text;
        EXPECT_TRUE(shown.contains(QRegularExpression(QStringLiteral("\\p{Han}"))))
            << shown.toStdString();
    }
}

// Without Qt's Chinese translation where Qt looks, the dialogs stay English:
// the reason names the folder searched and the package that brings the file.
TEST(ChineseDesktopTest, AMissingQtTranslationSaysWhereItLookedAndWhatToInstall) {
    const QTemporaryDir empty;
    ASSERT_TRUE(empty.isValid());
    // An empty temporary folder as the place to search makes the load fail.
    const Outcome loaded = LoadQtChineseTranslation(*qApp, empty.path());
    ASSERT_FALSE(loaded.ok());
    EXPECT_EQ(loaded.reason(),
              QString::fromUtf8("找不到 Qt 的中文翻译 qtbase_zh_CN.qm（查找的目录：") +
                  empty.path() +
                  QString::fromUtf8("），Qt 自带的对话框（选择文件、提示框的按钮）"
                                    "将显示英文。请安装 Debian 软件包 "
                                    "qt6-translations-l10n。"));
    // The lookup on its own gives the same reason as the load.
    EXPECT_EQ(FindQtChineseTranslation(empty.path()).reason(), loaded.reason());
    // Where Qt really looks, the package puts it.
    EXPECT_TRUE(FindQtChineseTranslation().ok()) << QtTranslationsFolder().toStdString();
}
