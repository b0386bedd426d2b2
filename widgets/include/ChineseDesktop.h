#pragma once

#include <QStringList>

#include "Outcome.h"

class QApplication;
class QCoreApplication;

// The windows were designed on a Chinese Windows desktop: captions in "宋体"
// at 12 pixels, and the toolkit's own dialogs in Chinese. One rule for the
// three tools, called once right after the application object is made. A
// missing Qt Chinese translation is said on stderr (LoadQtChineseTranslation).
void UseChineseDesktop(QApplication& app);

// Chinese dates, sizes and names of file types in Qt's dialogs whatever the
// user's locale says, as on the designed desktop. Called before the
// application object is made: Qt takes the system locale from the
// environment once, on first use. The environment itself is left as it was,
// so a program a tool starts gets the user's own locale.
void UseChineseLocale();
inline constexpr char kChineseLocaleName[] = "zh_CN.UTF-8";

// The font that stands in for "宋体" and "SimSun", which Linux desktops lack.
// Its Latin letters are half as wide as its Chinese ones, as in the designed
// font, so captions fit the places laid out for it.
inline constexpr char kDesignedFontStandIn[] = "WenQuanYi Zen Hei Mono";

// The designed font's names: "宋体" and its Latin name.
QStringList DesignedFontNames();

// The parts of UseChineseDesktop, for tests.
void SubstituteDesignedFont();
// A radio button or check box caption starts 4 pixels after its indicator,
// as on the designed desktop; the wider gap of Qt's own style cut the end off
// captions laid out for it ("SQL Server数据库").
void UseDesignedIndicatorSpacing(QApplication& app);
// Where Qt reads its own translations from.
QString QtTranslationsFolder();
// The Debian package that puts qtbase_zh_CN.qm there.
inline constexpr char kQtChinesePackage[] = "qt6-translations-l10n";
// Done when Qt's Chinese translation is in folder; otherwise why the dialogs
// will speak English, naming the folder searched and the package to install.
Outcome FindQtChineseTranslation(const QString& folder = QtTranslationsFolder());
// Installs Qt's Chinese translation from folder; when it is missing or cannot
// be read, the dialogs stay in English and the failure says why.
// UseChineseDesktop says that failure on stderr.
Outcome LoadQtChineseTranslation(QCoreApplication& app,
                                 const QString& folder = QtTranslationsFolder());
