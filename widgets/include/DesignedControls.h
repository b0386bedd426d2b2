#pragma once

#include <QString>
#include <QStyle>
#include <Qt>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

// The three windows keep the sizes and places they were designed with: a
// window of fixed size with a title bar, minimise and close buttons, in the
// designed font, its controls placed by pixel and named as designed
// (objectName), so tests and screen readers find them by those names.

// A fixed single border: title, system menu, minimise and close; no maximise.
inline constexpr Qt::WindowFlags kDesignedWindowFlags =
    Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// "宋体" at 12 pixels, with the names the desktop may know it by and the
// stand-in (ChineseDesktop.h) after it, so the window looks the same whether
// or not the application substituted the font. Where the stand-in is what the
// desktop draws, at 11 pixels: its glyphs are then as tall as the designed ones.
QFont DesignedFont();

// Gives the window its title, its fixed client size and the designed font.
// Call it first in the window's constructor, whose base was made with
// kDesignedWindowFlags.
void SetUpDesignedWindow(QWidget* window, const QString& title, int clientWidth, int clientHeight);

// Gives a control its designed name and place inside its parent.
template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
    control->setObjectName(QString::fromLatin1(name));
    control->setGeometry(left, top, width, height);
    return control;
}

// The designed controls. Captions are as designed; edits, radio buttons and
// buttons light up under the mouse as the designed ones did.
QGroupBox* DesignedGroupBox(QWidget* parent, const char* name, const char16_t* title, int left,
                            int top, int width, int height);
QLabel* DesignedLabel(QWidget* parent, const char* name, const char16_t* text, int left, int top,
                      int width, int height = 12);
QLineEdit* DesignedEdit(QWidget* parent, const char* name, int left, int top, int width,
                        int height = 20);
QRadioButton* DesignedRadioButton(QWidget* parent, const char* name, const char16_t* text, int left,
                                  int top, int width, int height = 17);
// A button with a picture from the desktop's style left of its caption.
QPushButton* PictureButton(QWidget* parent, const char* name, const char16_t* text,
                           QStyle::StandardPixmap picture, int left, int top, int width,
                           int height = 25);
// A bar from 0 to 100, empty.
QProgressBar* DesignedProgressBar(QWidget* parent, const char* name, int left, int top, int width,
                                  int height);
// A progress bar that shows its percentage centred inside the bar, so every
// bar of a window says how far it is the same way, from 0% on.
void ShowPercentageInside(QProgressBar* bar);
// The designed gauge: a progress bar drawn black on white with its percentage,
// the part of the text over the bar in white.
QProgressBar* DesignedGauge(QWidget* parent, const char* name, int left, int top, int width,
                            int height);
