/*
 * Builds the controls of the designed windows at fixed positions. Every factory makes a Qt
 * control, gives it to Place with its object name and geometry, and for editable or clickable
 * controls marks it to repaint on hover. SetUpDesignedWindow fixes a window's size and gives it
 * the designed font, which its children inherit. The gauge is a progress bar with a centred
 * percentage and fixed black and white colours.
 */
#include "DesignedControls.h"

#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "ChineseDesktop.h"

namespace {

// Sets Qt::WA_Hover, so the widget repaints as the pointer enters and leaves it, and returns the
// same control so the call can wrap Place.
template <class Control>
Control* HoverLit(Control* control) {
    control->setAttribute(Qt::WA_Hover);
    return control;
}

}  // namespace

QFont DesignedFont() {
    QFont font;
    font.setFamilies(DesignedFontNames() << QString::fromLatin1(kDesignedFontStandIn));
    font.setPixelSize(12);
    // The stand-in's glyphs fill more of their square than the designed
    // font's: at 12 pixels their ink is 14 rows tall and the 12-pixel captions
    // laid out for "宋体" cut a row off the top and the bottom. At 11 pixels
    // they are as tall as the designed glyphs and fit.
    if (QFontInfo(font).family() == QLatin1String(kDesignedFontStandIn)) font.setPixelSize(11);
    return font;
}

void SetUpDesignedWindow(QWidget* window, const QString& title, int clientWidth, int clientHeight) {
    window->setWindowTitle(title);
    // A fixed size: the window cannot be resized, so the positions laid out for its controls stay
    // valid.
    window->setFixedSize(clientWidth, clientHeight);
    window->setFont(DesignedFont());
}

QGroupBox* DesignedGroupBox(QWidget* parent, const char* name, const char16_t* title, int left,
                            int top, int width, int height) {
    return Place(new QGroupBox(QString::fromUtf16(title), parent), name, left, top, width, height);
}

QLabel* DesignedLabel(QWidget* parent, const char* name, const char16_t* text, int left, int top,
                      int width, int height) {
    return Place(new QLabel(QString::fromUtf16(text), parent), name, left, top, width, height);
}

QLineEdit* DesignedEdit(QWidget* parent, const char* name, int left, int top, int width,
                        int height) {
    return HoverLit(Place(new QLineEdit(parent), name, left, top, width, height));
}

QRadioButton* DesignedRadioButton(QWidget* parent, const char* name, const char16_t* text, int left,
                                  int top, int width, int height) {
    return HoverLit(
        Place(new QRadioButton(QString::fromUtf16(text), parent), name, left, top, width, height));
}

QPushButton* PictureButton(QWidget* parent, const char* name, const char16_t* text,
                           QStyle::StandardPixmap picture, int left, int top, int width,
                           int height) {
    // The icon comes from the parent's style, so it follows the desktop's theme, and is drawn at
    // 16 by 16 pixels.
    auto* button = Place(
        new QPushButton(parent->style()->standardIcon(picture), QString::fromUtf16(text), parent),
        name, left, top, width, height);
    button->setIconSize(QSize(16, 16));
    return HoverLit(button);
}

QProgressBar* DesignedProgressBar(QWidget* parent, const char* name, int left, int top, int width,
                                  int height) {
    auto* bar = Place(new QProgressBar(parent), name, left, top, width, height);
    // Range 0 to 100 at value 0, so a new bar starts empty as a percentage; callers that count in
    // other units, such as the updater window, set their own maximum later.
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

void ShowPercentageInside(QProgressBar* bar) {
    bar->setTextVisible(true);
    bar->setFormat(QStringLiteral("%p%"));
    bar->setAlignment(Qt::AlignCenter);
}

QProgressBar* DesignedGauge(QWidget* parent, const char* name, int left, int top, int width,
                            int height) {
    QProgressBar* gauge = DesignedProgressBar(parent, name, left, top, width, height);
    ShowPercentageInside(gauge);
    // Black fill with white text over it on white; both Base and Window are set white so the
    // ground is white whichever role the style paints it with.
    QPalette colours = gauge->palette();
    colours.setColor(QPalette::Highlight, Qt::black);
    colours.setColor(QPalette::HighlightedText, Qt::white);
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Window, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::black);
    gauge->setPalette(colours);
    return gauge;
}
