#pragma once

#include <QPoint>
#include <QSize>

// Top-left corner that centres a window of the given outer size on a screen,
// each half rounded toward zero as the Windows tools' integer division did.
// Every tool's window opens here.
QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow);
