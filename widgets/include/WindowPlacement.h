#pragma once

#include <QPoint>
#include <QSize>

class QWidget;

// Top-left corner that centres a window of the given outer size on a screen,
// each half rounded toward zero as the Windows tools' integer division did.
// Every tool's window opens here.
QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow);

// What the designed fixed single border added around a window's client area:
// a 681 × 346 client area made a 689 × 374 window.
inline constexpr QSize kDesignedFrame(8, 28);

// Centres a top-level window on its screen by its outer size. A window
// manager tells the frame only once the window is shown, so the window is
// placed at once by its designed outer size (client plus kDesignedFrame) and
// placed again, once, when the real frame is known. Without a window manager
// the first place stays.
void CentreOnScreen(QWidget* window);
