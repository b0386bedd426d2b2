#include "WindowPlacement.h"

QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow) {
    return {screen.width() / 2 - outerWindow.width() / 2,
            screen.height() / 2 - outerWindow.height() / 2};
}
