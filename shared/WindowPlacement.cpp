#include "WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {

void moveToCentre(QWidget* window, const QSize& outer) {
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->geometry();
    // move() places a top-level window's frame, so the corner is the frame's.
    window->move(area.topLeft() + CentredTopLeft(area.size(), outer));
}

// Waits for the window manager's frame, centres by it once and goes away, so
// a window the user moves later stays where it is put.
class CentreWhenFramed : public QObject {
  public:
    static constexpr char kName[] = "CentreWhenFramed";

    explicit CentreWhenFramed(QWidget* window) : QObject(window), FWindow(window) {
        setObjectName(kName);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (FDone || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
            return false;
        const QSize outer = FWindow->frameGeometry().size();
        if (FWindow->isVisible() && outer != FWindow->size()) {
            FDone = true;
            FWindow->removeEventFilter(this);
            moveToCentre(FWindow, outer);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* FWindow;
    bool FDone = false;
};

}  // namespace

QPoint CentredTopLeft(const QSize& screen, const QSize& outerWindow) {
    return {screen.width() / 2 - outerWindow.width() / 2,
            screen.height() / 2 - outerWindow.height() / 2};
}

void CentreOnScreen(QWidget* window) {
    const QSize outer = window->frameGeometry().size();
    if (outer != window->size()) {
        moveToCentre(window, outer);  // the frame is known already
        return;
    }
    moveToCentre(window, window->size() + kDesignedFrame);
    // A window centred again (on every show) keeps one watcher.
    if (!window->findChild<QObject*>(QLatin1StringView(CentreWhenFramed::kName),
                                     Qt::FindDirectChildrenOnly))
        new CentreWhenFramed(window);
}
