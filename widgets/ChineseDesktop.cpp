#include "ChineseDesktop.h"

#include <QApplication>
#include <QFont>
#include <QLibraryInfo>
#include <QProxyStyle>
#include <QTranslator>

void SubstituteDesignedFont() {
    for (const QString& designed : {QString::fromUtf16(u"宋体"), QStringLiteral("SimSun")})
        QFont::insertSubstitution(designed, QString::fromLatin1(kDesignedFontStandIn));
}

bool LoadQtChineseTranslation(QCoreApplication& app) {
    // Always Chinese, whatever the user's locale: the windows are Chinese, and
    // a file dialog saying "Look in" inside them reads as a fault.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

namespace {

// The desktop's own style with the designed gap after an indicator.
class DesignedSpacingStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_RadioButtonLabelSpacing || metric == PM_CheckBoxLabelSpacing) return 4;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

}  // namespace

void UseDesignedIndicatorSpacing(QApplication& app) {
    // The application owns the style and replaces the one it had.
    app.setStyle(new DesignedSpacingStyle);
}

void UseChineseDesktop(QApplication& app) {
    SubstituteDesignedFont();
    UseDesignedIndicatorSpacing(app);
    LoadQtChineseTranslation(app);
}
