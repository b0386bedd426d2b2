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

    explicit CentreWhenFramed(QWidget* window) : QObject(window), window_(window) {
        setObjectName(kName);
        window->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (done_ || (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize))
            return false;
        const QSize outer = window_->frameGeometry().size();
        if (window_->isVisible() && outer != window_->size()) {
            done_ = true;
            window_->removeEventFilter(this);
            moveToCentre(window_, outer);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget* window_;
    bool done_ = false;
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
