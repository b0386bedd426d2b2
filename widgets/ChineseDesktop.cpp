#include "ChineseDesktop.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QProxyStyle>
#include <QTextStream>
#include <QTranslator>
#include <optional>
#include <utility>
#include <vector>

QStringList DesignedFontNames() {
    return {QString::fromUtf16(u"宋体"), QStringLiteral("SimSun")};
}

void SubstituteDesignedFont() {
    for (const QString& designed : DesignedFontNames())
        QFont::insertSubstitution(designed, QString::fromLatin1(kDesignedFontStandIn));
}

void UseChineseLocale() {
    // Qt's file dialog writes dates and sizes in the system locale, which Qt
    // reads from these variables the first time it is asked.
    static constexpr const char* kLocaleVariables[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANG"};
    std::vector<std::pair<const char*, std::optional<QByteArray>>> saved;
    for (const char* name : kLocaleVariables) {
        saved.emplace_back(name, qEnvironmentVariableIsSet(name)
                                     ? std::optional<QByteArray>(qgetenv(name))
                                     : std::nullopt);
        qputenv(name, kChineseLocaleName);
    }
    (void)QLocale::system();
    for (const auto& [name, value] : saved) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    // Everything that asks QLocale() rather than the system: the names of
    // file types, numbers in Qt's own texts.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
}

namespace {

// Texts of Qt's file dialog that its Chinese translation does not cover: the
// type column names a folder "Folder" otherwise.
class MissingQtChineseTexts : public QTranslator {
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* sourceText, const char*,
                      int) const override {
        static constexpr struct {
            const char* context;
            const char* source;
            const char16_t* chinese;
        } kTexts[] = {
            {"QAbstractFileIconProvider", "Folder", u"文件夹"},
            {"QAbstractFileIconProvider", "Drive", u"驱动器"},
            {"QAbstractFileIconProvider", "File", u"文件"},
            {"QAbstractFileIconProvider", "%1 File", u"%1 文件"},
        };
        for (const auto& text : kTexts)
            if (qstrcmp(context, text.context) == 0 && qstrcmp(sourceText, text.source) == 0)
                return QString::fromUtf16(text.chinese);
        return QString();
    }
};

}  // namespace

QString QtTranslationsFolder() {
    return QLibraryInfo::path(QLibraryInfo::TranslationsPath);
}

namespace {
const QString kQtChineseFile = QStringLiteral("qtbase_zh_CN.qm");

QString EnglishDialogsText(const QString& what) {
    return what + QStringLiteral(
                      "，Qt 自带的对话框（选择文件、提示框的按钮）将显示英文。"
                      "请安装 Debian 软件包 %1。")
                      .arg(QLatin1String(kQtChinesePackage));
}
}  // namespace

Outcome FindQtChineseTranslation(const QString& folder) {
    if (QFileInfo(QDir(folder).filePath(kQtChineseFile)).isFile()) return {};
    return Failure(EnglishDialogsText(
        QStringLiteral("找不到 Qt 的中文翻译 %1（查找的目录：%2）").arg(kQtChineseFile, folder)));
}

Outcome LoadQtChineseTranslation(QCoreApplication& app, const QString& folder) {
    if (const Outcome found = FindQtChineseTranslation(folder); !found.ok()) return found;
    // Always Chinese, whatever the user's locale: the windows are Chinese, and
    // a file dialog saying "Look in" inside them reads as a fault.
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), folder)) {
        delete translator;
        return Failure(EnglishDialogsText(QStringLiteral("Qt 的中文翻译无法读取：") +
                                          QDir(folder).filePath(kQtChineseFile)));
    }
    QCoreApplication::installTranslator(translator);
    // Asked first, as the last one installed.
    QCoreApplication::installTranslator(new MissingQtChineseTexts(&app));
    return {};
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
    // Said at once on stderr, before any window: English dialogs in a
    // Chinese window look like a fault of the tool, not of the installation.
    if (const Outcome loaded = LoadQtChineseTranslation(app); !loaded.ok())
        QTextStream(stderr) << loaded.reason() << Qt::endl;
}
