#pragma once

class QApplication;
class QCoreApplication;

// The windows were designed on a Chinese Windows desktop: captions in "宋体"
// at 12 pixels, and the toolkit's own dialogs in Chinese. One rule for the
// three tools, called once right after the application object is made.
void UseChineseDesktop(QApplication& app);

// The font that stands in for "宋体" and "SimSun", which Linux desktops lack.
// Its Latin letters are half as wide as its Chinese ones, as in the designed
// font, so captions fit the places laid out for it.
inline constexpr char kDesignedFontStandIn[] = "WenQuanYi Zen Hei Mono";

// The parts of UseChineseDesktop, for tests.
void SubstituteDesignedFont();
// A radio button or check box caption starts 4 pixels after its indicator,
// as on the designed desktop; the wider gap of Qt's own style cut the end off
// captions laid out for it ("SQL Server数据库").
void UseDesignedIndicatorSpacing(QApplication& app);
// false when Qt's Chinese translation is not installed (Debian
// qt6-translations-l10n); the dialogs then stay in English.
bool LoadQtChineseTranslation(QCoreApplication& app);
