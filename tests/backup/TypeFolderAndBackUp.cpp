// Preloaded into the real Safrendo for the kill test: once its window shows,
// types the folder named by DORMIVO_TYPED_FOLDER into the Access page's
// "备份到路径", presses "开始备份" and says "backup started" on standard
// output. The tool then runs on until the test ends it; no close is ever
// asked for, as when a logout or a kill ends it.
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>

namespace {

// The window, once it is shown with the controls the steps need.
QWidget* ShownWindow() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String("MainFrm") && window->isVisible()) return window;
    return nullptr;
}

void TypeFolderAndBackUp() {
    // Only the window run: the command-line runs make no QApplication.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll] {
        QWidget* window = ShownWindow();
        if (!window) return;
        poll->stop();
        auto* pages = window->findChild<QTabWidget*>(QStringLiteral("RzPageControl1"));
        auto* accessPage = window->findChild<QWidget*>(QStringLiteral("TabSheet1"));
        auto* folder = window->findChild<QLineEdit*>(QStringLiteral("RzEdit2"));
        auto* start = window->findChild<QPushButton*>(QStringLiteral("RzBitBtn1"));
        // Designed names that went missing are said, for the test to show.
        if (!pages || !accessPage || !folder || !start) {
            std::fputs("the Access page's controls are not there\n", stdout);
            std::fflush(stdout);
            return;
        }
        pages->setCurrentWidget(accessPage);
        folder->clear();
        // Key by key with the text each key gives, as a keyboard or an input
        // method sends Chinese characters.
        for (const QChar character : qEnvironmentVariable("DORMIVO_TYPED_FOLDER")) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier,
                              QString(character));
            QApplication::sendEvent(folder, &press);
            QApplication::sendEvent(folder, &release);
        }
        QTest::mouseClick(start, Qt::LeftButton);
        std::fputs("backup started\n", stdout);
        std::fflush(stdout);
    });
    poll->start(20);
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(TypeFolderAndBackUp)
